// The live server of `fleet serve`: HTTP and WebSocket (Boost.Beast over Boost.Asio) on one
// I/O thread of its own, beside the thread that flies the run.
//
// The two threads meet only here, through queues under a mutex: the run thread publishes
// messages (publish(), send()) and takes what the viewers sent (take()); the I/O thread never
// touches the host. Every viewer has a bounded send queue: a frame of the run's state replaces
// the one still waiting for that viewer, so a viewer that reads slowly (or not at all) gets
// fewer frames and never holds up the run or the other viewers.
#ifndef FLEET_SERVE_SERVER_H
#define FLEET_SERVE_SERVER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fleet::serve {

class Server {
public:
    struct Config {
        std::string address = "127.0.0.1";   // where to listen
        unsigned short port = 0;             // 0: any free port
        // Required of every request and WebSocket (as ?token=...) when not empty.
        std::string token;
        std::size_t max_message = 4096;      // a viewer's message, bytes
        std::size_t max_request = 8192;      // an HTTP request's header and body, bytes
        std::size_t max_pending = 64;        // messages waiting for one viewer beyond its state frame
        std::size_t max_incoming = 256;      // messages from all viewers waiting for the run
    };

    // An HTTP answer for a GET: status 200 with the body and its type, or 404 when `found` is
    // false. Called on the I/O thread: it must not touch the host.
    struct Page {
        bool found = false;
        std::string type;
        std::shared_ptr<const std::string> body;
        std::string policy;   // its Content-Security-Policy, if any
    };
    using PageSource = std::function<Page(const std::string& path)>;

    // What a viewer did, for the run thread.
    struct Incoming {
        enum class Kind { kJoined, kMessage, kLeft, kLog } kind = Kind::kMessage;
        int viewer = 0;
        std::string text;   // the message; for kLog a line for the run's log
    };

    Server(Config config, PageSource pages);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts the I/O thread. False with the reason in *error.
    bool start(std::string* error);
    void stop();
    unsigned short port() const { return port_; }
    const std::string& address() const { return config_.address; }

    // A frame of the run's state for every viewer: it replaces the frame still waiting for a
    // viewer that has not taken the last one.
    void publish(std::shared_ptr<const std::string> frame);
    // The run's record (large, a few times a minute), in a place of its own beside the frame of
    // state: the newest replaces one still waiting. `viewer` 0: every viewer.
    void publish_record(std::shared_ptr<const std::string> record, int viewer = 0);
    // A message that must arrive (an answer to one viewer, a change of control): queued in
    // order; a viewer with more than max_pending of them waiting is disconnected.
    void send(int viewer, std::shared_ptr<const std::string> message);
    void send_all(std::shared_ptr<const std::string> message);
    std::vector<Incoming> take();
    std::size_t viewers() const;
    // Frames left unsent because a viewer had not taken the one before (all viewers).
    unsigned long long dropped() const;

    struct Impl;

private:
    Config config_;
    PageSource pages_;
    unsigned short port_ = 0;
    std::shared_ptr<Impl> impl_;
};

// Whether an address is the loopback address (127.0.0.0/8, ::1, "localhost").
bool is_loopback(const std::string& address);
// A fresh random token: 32 hexadecimal digits from the system's random source.
std::string make_token();
// The same text, compared in time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace fleet::serve

#endif  // FLEET_SERVE_SERVER_H
