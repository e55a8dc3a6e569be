// Cabinet selection and the preparation worker: requests and stale results, user impulses
// taken from the loaders, switching the cabinet off, offline rendering that builds and waits,
// and the worker doing the last release of what the audio thread lets go.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/rig.hpp"
#include "engine/view.hpp"
#include "support/deadline.hpp"

namespace {

namespace ids = params::ids;
using engine::CabinetKey;
using engine_test::Rig;
using engine_test::sine;
using namespace std::chrono_literals;

template <class F>
bool eventually(std::string_view what, F done) {
    return test_support::wait_until(what, done, test_support::HANG_GUARD, 1ms);
}

bool decoded(const ir::IrPath& path) { return path.try_decoded().kind == ir::Decoded::Kind::Ready; }

TEST(Preparer, NamesItsThread) {
    dsp::prepare::Preparer preparer;
    ASSERT_TRUE(preparer.has_worker());
    // The worker names itself as it starts.
    EXPECT_TRUE(eventually("the worker to name its thread", [] {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "Quorva cabinet ") return true;
        }
        return false;
    }));
}

TEST(Preparer, BuildsTheNewestJobAndHandsItBack) {
    dsp::prepare::Preparer preparer;
    for (uint64_t g = 1; g <= 5; ++g) {
        dsp::prepare::Job job;
        job.position = 0.2f * static_cast<float>(g);
        job.generation = g;
        job.partition = 32;
        // A submit only tries the lock the worker holds while it takes a job: a refused one is
        // tried again, as the audio thread does at its next block.
        ASSERT_TRUE(eventually("the preparer to take a job", [&] { return preparer.submit(1, dsp::prepare::Job(job)); }));
    }
    std::optional<dsp::prepare::Built> last;
    ASSERT_TRUE(eventually("the prepared block", [&] {
        if (auto b = preparer.take(1)) last = std::move(b);
        return last && last->generation == 5;
    }));
    EXPECT_EQ(last->response->partition_size(), 32u);
    EXPECT_FALSE(preparer.take(0).has_value());
}

TEST(Preparer, GivenBackImpulsesAreReleasedOnTheWorker) {
    dsp::prepare::Preparer preparer;
    std::atomic<std::thread::id> released{};
    auto impulse = std::shared_ptr<const ir::Impulse>(new ir::Impulse, [&](const ir::Impulse* p) {
        released = std::this_thread::get_id();
        delete p;
    });
    std::weak_ptr<const ir::Impulse> watch = impulse;
    ASSERT_TRUE(preparer.give_back(impulse));
    EXPECT_EQ(impulse, nullptr);
    ASSERT_TRUE(eventually("the watched block to expire", [&] { return watch.expired(); }));
    EXPECT_NE(released.load(), std::this_thread::get_id());
}

TEST(ImpulseRing, RefusesWhenFullAndKeepsTheReference) {
    dsp::prepare::ImpulseRing ring;
    auto impulse = std::make_shared<const ir::Impulse>();
    for (size_t i = 0; i < dsp::prepare::ImpulseRing::CAPACITY; ++i) {
        auto copy = impulse;
        ASSERT_TRUE(ring.push(copy));
    }
    EXPECT_FALSE(ring.has_room());
    auto one_more = impulse;
    EXPECT_FALSE(ring.push(one_more));
    EXPECT_EQ(one_more, impulse);
    std::vector<std::shared_ptr<const ir::Impulse>> out;
    ring.drain(out);
    EXPECT_EQ(out.size(), dsp::prepare::ImpulseRing::CAPACITY);
    EXPECT_TRUE(ring.has_room(dsp::prepare::ImpulseRing::CAPACITY));
}

TEST(Cabinets, UnchangedBlocksSubmitNothingAndAMovingKnobOneJobPerBlock) {
    Rig rig;
    rig.reset(48000, 128);
    rig.render(sine(128));
    const uint64_t g = rig.engine.cabinet(0).generation;
    rig.render(sine(128));
    EXPECT_EQ(rig.engine.cabinet(0).generation, g);

    for (int b = 1; b <= 10; ++b) {
        rig.params.set_plain(ids::CAB_LEFT + ids::DISTANCE, 0.1 * b);
        rig.render(sine(128));
    }
    EXPECT_EQ(rig.engine.cabinet(0).generation, g + 10);
    EXPECT_EQ(rig.engine.cabinet(1).generation, g) << "the right cabinet did not move";
    // The newest request arrives; older results are never installed after it.
    ASSERT_TRUE(eventually("the cabinet to be applied", [&] {
        rig.render(sine(128));
        return rig.engine.cabinet(0).applied == g + 10;
    }));
    EXPECT_EQ(rig.engine.cabinet(0).requested->model.distance, 1.0f);
}

TEST(Cabinets, SwitchingTheCabinetOffClearsButKeepsTheResponses) {
    Rig rig;
    rig.reset();
    rig.render(sine(256));
    ASSERT_TRUE(rig.engine.cabinet(0).active.has_value());
    const auto* response = rig.engine.cabinet(0).convolver.current().get();
    rig.params.set_plain(ids::CABINET_ENABLED, 0.0);
    rig.render(sine(256));
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_FALSE(rig.engine.cabinet(p).active.has_value());
        EXPECT_NE(rig.engine.cabinet(p).convolver.current(), nullptr);
    }
    rig.params.set_plain(ids::CABINET_ENABLED, 1.0);
    rig.render(sine(256));
    EXPECT_EQ(rig.engine.cabinet(0).convolver.current().get(), response);
    EXPECT_TRUE(rig.engine.cabinet(0).active.has_value());
}

TEST(Cabinets, ALeftImpulseAloneServesBothPaths) {
    test_support::TempFolder folder;
    engine_test::write_impulse(folder / "left.wav");
    Rig rig;
    rig.reset();
    rig.params.select_ir(0, (folder / "left.wav").string());
    ASSERT_TRUE(eventually("the impulse to decode", [&] { return decoded(rig.params.ir_left); }));

    // Use IRs off: the impulse is taken in but both paths play the model.
    rig.render(sine(256));
    ASSERT_NE(rig.engine.user_impulse(0), nullptr);
    EXPECT_EQ(rig.engine.user_impulse(1), nullptr);
    for (size_t p = 0; p < 2; ++p) EXPECT_EQ(rig.engine.cabinet(p).active->kind, CabinetKey::Kind::Model);

    rig.params.set_plain(ids::USE_IRS, 1.0);
    rig.render(sine(256));
    for (size_t p = 0; p < 2; ++p) {
        ASSERT_EQ(rig.engine.cabinet(p).active->kind, CabinetKey::Kind::User) << p;
        EXPECT_EQ(rig.engine.cabinet(p).active->impulse, rig.engine.user_impulse(0)) << p;
    }
    EXPECT_NEAR(view(rig.engine).trim_gain(0), std::pow(10.0f, 17.0f / 20.0f), 1e-2f) << "user trim ramps to 21 dB";
    ASSERT_TRUE(eventually("the cabinet to be applied", [&] {
        rig.render(sine(256));
        return rig.engine.cabinet(1).applied == rig.engine.cabinet(1).generation;
    }));

    // Clearing the selection goes back to the model.
    rig.params.select_ir(0, "");
    rig.render(sine(256));
    EXPECT_EQ(rig.engine.user_impulse(0), nullptr);
    EXPECT_EQ(rig.engine.cabinet(0).active->kind, CabinetKey::Kind::Model);
}

TEST(Cabinets, OfflineRenderingBuildsAndWaitsInsideTheBlock) {
    test_support::TempFolder folder;
    engine_test::write_impulse(folder / "room.wav", 4096);
    Rig rig;
    rig.params.set_plain(ids::USE_IRS, 1.0);
    rig.reset(48000, 256, false);
    rig.params.select_ir(1, (folder / "room.wav").string());
    rig.render(sine(256), 2, true);  // waits for the file, then builds here
    ASSERT_NE(rig.engine.user_impulse(1), nullptr);
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(rig.engine.cabinet(p).active->impulse, rig.engine.user_impulse(1)) << p;
        EXPECT_EQ(rig.engine.cabinet(p).applied, rig.engine.cabinet(p).generation) << p;
    }
    rig.params.set_plain(ids::USE_IRS, 0.0);
    rig.params.set_plain(ids::CAB_RIGHT + ids::TILT, 1.0);
    rig.render(sine(256), 2, true);
    EXPECT_EQ(rig.engine.cabinet(1).applied, rig.engine.cabinet(1).generation);
    EXPECT_EQ(rig.engine.cabinet(1).active->model.tilt, 1.0f);
}

TEST(Cabinets, ARepeatedResetAsksAgainForAResponseThatNeverArrived) {
    Rig rig;
    rig.reset(48000, 128);
    rig.render(sine(128));
    rig.params.set_plain(ids::CAB_LEFT + ids::POSITION, 2.0);
    rig.render(sine(128));  // submitted; the worker has most likely not built it yet
    const auto& c = rig.engine.cabinet(0);
    const bool arrived = c.applied == c.generation;
    rig.reset(48000, 128);
    EXPECT_EQ(c.requested.has_value(), arrived);
    rig.render(sine(128));
    EXPECT_TRUE(c.requested.has_value());
    EXPECT_EQ(c.requested->model.position, 2.0f);
}

// Identical paths with the reverb off and one impulse on both sides convolve once; when a
// Resonance Spread parts the paths (their amplifiers stay equal and a user impulse discards
// the cabinet shape), the right convolver must go on from the left one's input history, so
// the right output keeps equal to the left one; and again after sharing once more.
TEST(Cabinets, TheRightConvolverGoesOnFromTheSharedHistory) {
    test_support::TempFolder folder;
    engine_test::write_impulse(folder / "room.wav", 4096, 0.999f);
    Rig rig;
    rig.params.set_plain(ids::USE_IRS, 1.0);
    rig.params.set_plain(ids::AMP + ids::REVERB_MIX, 0.0);
    rig.reset(48000, 100, false);
    rig.params.select_ir(0, (folder / "room.wav").string());
    const auto tone = sine(100 * 160, 147.0f, 0.4f);
    const auto block = [&](size_t b) { return std::vector<float>(tone.begin() + b * 100, tone.begin() + (b + 1) * 100); };
    for (size_t b = 0; b < 160; ++b) {
        const bool spread = (b >= 60 && b < 90) || b >= 130;
        rig.params.set_plain(ids::RESONANCE_SPREAD, spread ? 0.3 : 0.0);
        const auto& out = rig.render(block(b), 2, true);
        ASSERT_EQ(rig.engine.paths_identical(), !spread) << b;
        ASSERT_EQ(rig.engine.cabinet(1).active->kind, CabinetKey::Kind::User);
        for (size_t i = 0; i < 100; ++i) ASSERT_EQ(out[1][i], out[0][i]) << "block " << b << " at " << i;
    }
}

}  // namespace
