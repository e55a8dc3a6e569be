// Sharing a built response between the paths: only jobs that build the same taps may share.
#include "dsp/prepare.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using dsp::prepare::Job;

namespace {

// Each call makes a new Impulse with its own sample vector, so two calls with the same channel
// count give equal contents in separate objects. The user cases below rely on this. The vector
// grows with the channels: 64 floats for one, 128 for two.
std::shared_ptr<const ir::Impulse> impulse(uint16_t channels) {
    auto i = std::make_shared<ir::Impulse>();
    i->samples = std::make_shared<const std::vector<float>>(std::vector<float>(64u * channels, 0.25f));
    i->sample_rate = 48000;
    i->channels = channels;
    return i;
}

// Fields not set here keep the defaults of Job, so two of these jobs can differ only in impulse
// and side.
Job user(std::shared_ptr<const ir::Impulse> i, uint32_t side) {
    Job j;
    j.kind = Job::Kind::User;
    j.impulse = std::move(i);
    j.side = side;
    return j;
}

}  // namespace

TEST(SameResponse, OnlyJobsBuildingTheSameTapsMatch) {
    const auto mono = impulse(1), stereo = impulse(2);
    Job model;
    model.generation = 1;
    // Takes the job by value, so model stays untouched and each case differs from it only in the
    // field its lambda sets.
    auto with = [](Job j, auto change) {
        change(j);
        return j;
    };
    struct Case { const char* what; Job other; bool same; };
    const Case cases[] = {
        {"model, another generation", with(model, [](Job& j) { j.generation = 2; }), true},
        {"model, other microphone", with(model, [](Job& j) { j.microphone = 1; }), false},
        {"model, other tilt", with(model, [](Job& j) { j.tilt = 0.5f; }), false},
        {"model, other partition", with(model, [](Job& j) { j.partition = 32; }), false},
        {"model, other rate", with(model, [](Job& j) { j.sample_rate = 44100.0f; }), false},
        {"user job without an impulse builds the model", with(model, [](Job& j) { j.kind = Job::Kind::User; }), true},
        {"user job with an impulse", user(mono, 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(dsp::prepare::same_response(model, c.other), c.same) << c.what;

    struct UserCase { const char* what; Job a, b; bool same; };
    // The side matters only with two channels. The last row pairs equal samples held by different
    // objects and expects no match, so equal contents are not enough to share.
    const UserCase users[] = {
        {"both sides of a mono file", user(mono, 0), user(mono, 1), true},
        {"the two channels of a stereo file", user(stereo, 0), user(stereo, 1), false},
        {"one side of a stereo file", user(stereo, 1), user(stereo, 1), true},
        {"two files", user(mono, 0), user(impulse(1), 0), false},
    };
    for (const auto& c : users) EXPECT_EQ(dsp::prepare::same_response(c.a, c.b), c.same) << c.what;
}

TEST(BuildInOrder, SharesTheResponseOfAnEqualJobAndBuildsAnotherAnew) {
    dsp::prepare::BuildInOrder builder;
    Job first;
    first.sample_rate = 8000.0f;  // a short response keeps the test quick
    const auto a = builder.build(first);
    // Only the generation differs, which must not cause a new build.
    Job second = first;
    second.generation = 7;
    const auto b = builder.build(second);
    // Copied from first, not second, so the speaker alone sets it apart from the job that was
    // built.
    Job third = first;
    third.speaker = 2;
    const auto c = builder.build(third);
    EXPECT_TRUE(a.fresh);
    EXPECT_FALSE(b.fresh);
    EXPECT_EQ(a.response, b.response);
    EXPECT_TRUE(c.fresh);
    EXPECT_NE(c.response, a.response);
}
