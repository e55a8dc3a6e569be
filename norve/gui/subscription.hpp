// Subscriptions: the outside sources of messages an application asks for, declared anew
// after every update like the view. Two kinds:
// - every(key, period, make): a timer tick, fired by the loop when `period` seconds of the
//   loop's clock have passed since the last tick of the same key (the first tick comes one
//   period after the key first appears); a tick that the loop ran too late for fires once,
//   not once per missed period.
// - channel(key, channel, make): every value that worker threads put into the channel
//   becomes a message, drained in order each time the loop runs.
// The key keeps a timer's phase across rebuilds; a key that is no longer declared is
// forgotten.
#pragma once

#include "norve/gui/channel.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace norve_gui {

template <class Message>
struct Subscription {
    std::string key;
    double period = 0;                                       // timers only
    std::function<Message(double now)> tick;                 // timers only
    std::function<void(std::vector<Message>& out)> drain;    // channels only

    static Subscription every(std::string key, double seconds, std::function<Message(double now)> make) {
        return {std::move(key), seconds, std::move(make), {}};
    }
    template <class T>
    static Subscription channel(std::string key, std::shared_ptr<Channel<T>> source, std::function<Message(T)> make) {
        return {std::move(key), 0, {}, [source = std::move(source), make = std::move(make)](std::vector<Message>& out) {
                    for (auto& v : source->drain()) out.push_back(make(std::move(v)));
                }};
    }
};

// The timers' phases between runs of the loop.
template <class Message>
class Subscriptions {
public:
    // Fire what is due at `now` and drain the channels, in declaration order.
    void run(const std::vector<Subscription<Message>>& subs, double now, std::vector<Message>& out) {
        std::map<std::string, double> kept;
        for (const auto& s : subs) {
            if (s.drain) {
                s.drain(out);
                continue;
            }
            auto it = next_.find(s.key);
            double due = it != next_.end() ? it->second : now + s.period;
            if (now >= due) {
                out.push_back(s.tick(now));
                due = now + s.period;
            }
            kept[s.key] = due;
        }
        next_ = std::move(kept);
    }

private:
    std::map<std::string, double> next_;  // key -> instant of the next tick
};

}  // namespace norve_gui
