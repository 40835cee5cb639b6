/*
 * Serves pages over HTTP and carries messages to and from viewers over WebSockets, with all
 * network work on one I/O thread. Each accepted connection becomes a Request, which checks it and
 * then either answers and ends, or hands its socket to a Viewer. What viewers send goes into one
 * queue that the run empties with take(). What the run sends is posted to each viewer's executor,
 * so a viewer's own fields are touched only on the I/O thread. The mutex covers what both threads
 * share: the list of viewers, the queue and its overflow flag.
 */
#include "server.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace fleet::serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

namespace {

constexpr const char* kLivePath = "/live";                       // the WebSocket's place
constexpr std::chrono::seconds kRequestTime{10};                 // to send a whole HTTP request
constexpr std::chrono::seconds kViewerSilence{20};               // a viewer that answers no ping is gone
constexpr std::chrono::seconds kStopWait{2};                     // for the connections to close at the end
constexpr const char* kServerName = "fleet";
// The kernel's send buffer of one viewer: small, so that a viewer that reads slowly gets the
// newest frames left out of its queue rather than seconds-old ones from the kernel's.
constexpr int kViewerSendBuffer = 128 * 1024;

// "%41" -> "A"; false for a broken escape or a NUL byte.
bool percent_decode(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Both digits must be there: in "%41" i + 2 is 2 and the size 3, which passes, while
            // "%4" is refused.
            if (i + 2 >= in.size()) return false;
            auto hex = [](char h) {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The two digits are then skipped, and the
            // loop's own step passes the percent sign.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so it catches "%00" as well as a bare NUL.
        if (c == '\0') return false;
        out->push_back(c);
    }
    return true;
}

// The value of one parameter of a query ("a=1&token=x"), or empty.
std::string query_value(const std::string& query, const std::string& name) {
    // The first parameter of that name decides, even if its value is broken and gives empty. The
    // loop ends because `at` moves one past the end after the last part; an empty query takes one
    // turn and finds nothing.
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(at, end - at);
        // The size test comes first so that the character after the name exists. That character
        // must be '=': looking for "token" does not match "tokens=x".
        if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
            std::string value;
            return percent_decode(part.substr(name.size() + 1), &value) ? value : std::string();
        }
        at = end + 1;
    }
    return {};
}

}  // namespace

// make_address() reads only numeric addresses, hence the separate test for the name. Any other
// host name fails to parse and counts as not loopback, which makes the caller ask for a token.
bool is_loopback(const std::string& address) {
    if (address == "localhost") return true;
    error_code ec;
    const net::ip::address a = net::ip::make_address(address, ec);
    return !ec && a.is_loopback();
}

// Takes the low 16 bits of each of 8 draws, four hex digits apiece and lowest first, which makes
// 32 digits or 128 bits. A draw of 0x12AB adds "ba21".
std::string make_token() {
    std::random_device random;
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        const unsigned v = random();
        for (int k = 0; k < 4; ++k) token.push_back(kHex[(v >> (k * 4)) & 0xF]);
    }
    return token;
}

// Goes through the longer string to its end whatever differs, so the time taken does not tell how
// many leading characters were right. Unequal lengths set a bit at the start that no later step
// can clear, so padding the shorter one with zeros cannot make them equal.
bool same_secret(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::string& longer = a.size() >= b.size() ? a : b;
    for (size_t i = 0; i < longer.size(); ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

// Declared ahead because Impl lists viewers while Viewer uses Impl's members.
class Viewer;

// What the I/O thread and the callers share. `viewers`, `incoming`, `overflow_said` and `next_id`
// are used under the mutex; `dropped` is atomic and needs none.
struct Server::Impl {
    Config config;
    PageSource pages;
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
    mutable std::mutex mutex;
    // Weak, so the list does not keep a viewer alive. Its pending handlers do, and once the last
    // of them has run the entry expires.
    std::vector<std::weak_ptr<Viewer>> viewers;
    std::deque<Incoming> incoming;
    std::atomic<unsigned long long> dropped{0};
    bool overflow_said = false;
    int next_id = 1;

    // From the I/O thread: something for the run thread. Past max_incoming a viewer's messages
    // are dropped (with one log line until the run has taken the queue again); joins, leaves
    // and log lines always go in.
    void push(Incoming in) {
        std::lock_guard<std::mutex> lock(mutex);
        // The limit is on the whole queue, not on one viewer's share. The notice is put in
        // directly because log() would come back here and lock the mutex a second time.
        if (in.kind == Incoming::Kind::kMessage && incoming.size() >= config.max_incoming) {
            if (!overflow_said)
                incoming.push_back({Incoming::Kind::kLog, in.viewer,
                                    "viewer messages come faster than the run takes them: some are dropped"});
            overflow_said = true;
            return;
        }
        incoming.push_back(std::move(in));
    }
    void log(int viewer, const std::string& text) { push({Incoming::Kind::kLog, viewer, text}); }
    void accept();
};

// One WebSocket viewer. Its handlers run on the I/O thread; publish and send reach it by posting.
class Viewer : public std::enable_shared_from_this<Viewer> {
public:
    Viewer(tcp::socket&& socket, Server::Impl* server, int id) : ws_(std::move(socket)), server_(server), id_(id) {}

    // Finishes the upgrade that the Request has already read. The options go in before the
    // handshake so that they hold from the first message: a silent viewer is pinged halfway
    // through the idle time, after 10 s, and given up at 20 s.
    void start(http::request<http::string_body> request) {
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(net::socket_base::send_buffer_size(kViewerSendBuffer), ignored);
        websocket::stream_base::timeout t = websocket::stream_base::timeout::suggested(beast::role_type::server);
        t.idle_timeout = kViewerSilence;
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
        // A longer message makes the read fail with message_too_big, which got() logs before the
        // viewer leaves.
        ws_.read_message_max(server_->config.max_message);
        ws_.async_accept(request, beast::bind_front_handler(&Viewer::accepted, shared_from_this()));
    }

    // From any thread.
    void offer_frame(std::shared_ptr<const std::string> frame) {
        // The work moves to the viewer's executor, where its handlers run too, so its fields need
        // no lock. Holding `self` keeps the viewer alive until then.
        net::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
            // The run greets a viewer first (its hello); frames before that are not yet its.
            if (self->closed_ || !self->greeted_) return;
            // There is room for one waiting frame. If three arrive during one long write, the
            // first two are replaced and counted as dropped, and the third is sent.
            if (self->frame_) self->server_->dropped.fetch_add(1);
            self->frame_ = std::move(frame);
            self->write_next();
        });
    }
    // One slot as well, where a newer record replaces an older one, but without counting it. A
    // record for this viewer alone may go out before its hello and does not count as the greeting.
    void offer_record(std::shared_ptr<const std::string> record, bool to_me) {
        net::post(ws_.get_executor(), [self = shared_from_this(), record = std::move(record), to_me]() mutable {
            if (self->closed_ || (!to_me && !self->greeted_)) return;
            self->record_ = std::move(record);
            self->write_next();
        });
    }
    // `to_me`: sent to this viewer alone (its hello among them); what goes to all viewers
    // reaches it only once it has been greeted.
    void offer_message(std::shared_ptr<const std::string> message, bool to_me) {
        net::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message), to_me]() mutable {
            if (self->closed_ || (!to_me && !self->greeted_)) return;
            // Unlike frames, messages do not stand in for one another, so a full queue ends the
            // connection instead of losing one. The message being written is not counted. The log
            // line goes in before close(), so the run reads the reason before the departure.
            if (self->messages_.size() >= self->server_->config.max_pending) {
                self->server_->log(self->id_, "viewer " + std::to_string(self->id_) +
                                                  " takes no messages: disconnected");
                self->close();
                return;
            }
            self->messages_.push_back(std::move(message));
            // Before the greeting only a message to this viewer alone gets this far, so such a
            // message is what opens the way for frames and broadcasts.
            self->greeted_ = true;
            self->write_next();
        });
    }
    // On the I/O thread.
    void close_now() { close(); }
    int id() const { return id_; }

private:
    // After a failed handshake there is nothing to undo: the viewer is neither listed nor
    // announced, and ends with this handler.
    void accepted(error_code ec) {
        if (ec) return;
        {
            std::lock_guard<std::mutex> lock(server_->mutex);
            // Listed before the join is announced; otherwise the run could answer the join at once
            // and find no viewer to send to.
            server_->viewers.push_back(weak_from_this());
        }
        joined_ = true;
        server_->push({Server::Incoming::Kind::kJoined, id_, {}});
        read();
    }
    void read() { ws_.async_read(in_, beast::bind_front_handler(&Viewer::got, shared_from_this())); }
    void got(error_code ec, std::size_t) {
        // A closed connection, a timeout and a message over the limit all end here, and no further
        // read is started.
        if (ec) {
            if (ec == websocket::error::message_too_big)
                server_->log(id_, "viewer " + std::to_string(id_) + " sent a message over " +
                                      std::to_string(server_->config.max_message) + " bytes: disconnected");
            leave();
            return;
        }
        if (!ws_.got_text())
            server_->log(id_, "viewer " + std::to_string(id_) + " sent a binary message: ignored");
        else
            server_->push({Server::Incoming::Kind::kMessage, id_, beast::buffers_to_string(in_.data())});
        // A read appends to the buffer, so what is left in it would become the start of the next
        // message.
        in_.consume(in_.size());
        read();
    }
    // The stream allows one write at a time. `writing_` keeps to that: offers made during a write
    // only fill their slot or queue, and wrote() calls back here for the next. Messages go first,
    // in order, then the record, then the frame.
    void write_next() {
        if (writing_ || closed_) return;
        if (!messages_.empty()) {
            current_ = std::move(messages_.front());
            messages_.pop_front();
        } else if (record_) {   // before the frame, which is always there for a slow viewer
            current_ = std::move(record_);
            record_.reset();
        } else if (frame_) {
            current_ = std::move(frame_);
            frame_.reset();
        } else {
            return;
        }
        writing_ = true;
        ws_.text(true);
        // The write uses the string's memory without copying it; `current_` holds on to it until
        // wrote().
        ws_.async_write(net::buffer(*current_), beast::bind_front_handler(&Viewer::wrote, shared_from_this()));
    }
    void wrote(error_code ec, std::size_t) {
        writing_ = false;
        current_.reset();
        if (ec) {
            leave();
            return;
        }
        write_next();
    }
    // May come while a read and a write are pending. Their handlers still run afterwards, with an
    // error, and call leave() again, which is prepared for that.
    void close() {
        if (closed_) return;
        // Its pending reads and writes are cancelled first: a write to a viewer that reads
        // nothing would otherwise stay pending on Windows after the socket is closed.
        error_code ignored;
        tcp::socket& socket = beast::get_lowest_layer(ws_).socket();
        socket.cancel(ignored);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();   // the socket and the stream's timer
        leave();
    }
    // Can run more than once, as a failed read and a failed write both lead here. `joined_` lets
    // the departure be announced once, and only for a viewer whose arrival was. Emptying the slots
    // and the queue frees what will not be sent.
    void leave() {
        closed_ = true;
        frame_.reset();
        record_.reset();
        messages_.clear();
        if (!joined_) return;
        joined_ = false;
        server_->push({Server::Incoming::Kind::kLeft, id_, {}});
    }

    websocket::stream<beast::tcp_stream> ws_;
    Server::Impl* server_;
    int id_;
    beast::flat_buffer in_;
    // `frame_` and `record_` hold the newest one still waiting, `current_` the one being written.
    // The strings are shared between viewers, so a frame for ten of them exists once.
    std::shared_ptr<const std::string> frame_, record_, current_;
    std::deque<std::shared_ptr<const std::string>> messages_;
    bool writing_ = false, closed_ = false, joined_ = false, greeted_ = false;
};

// One HTTP request: a page, a file, or the WebSocket's upgrade.
class Request : public std::enable_shared_from_this<Request> {
public:
    Request(tcp::socket&& socket, Server::Impl* server) : stream_(std::move(socket)), server_(server) {}

    // Header and body are each held to max_request, and the time limit covers the whole read, so a
    // client that sends one byte now and then does not hold the connection for long.
    void start() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_->config.max_request));
        parser_->body_limit(server_->config.max_request);
        stream_.expires_after(kRequestTime);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Request::got, shared_from_this()));
    }

private:
    // The checks come in a fixed order: the path must decode, then the token or the Host must be
    // right, and only after that are upgrades and pages told apart. Both therefore pass the same
    // gate.
    void got(error_code ec, std::size_t) {
        if (ec) return;   // closed, timed out, or over the limits: the connection just ends
        http::request<http::string_body> req = parser_->release();
        const std::string target(req.target());
        const size_t q = target.find('?');
        std::string path;
        // The query is cut off before decoding, so an escaped "%3F" stays a question mark within
        // the path.
        if (!percent_decode(target.substr(0, q), &path)) return answer(req, http::status::bad_request, "bad path");
        const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);

        if (!server_->config.token.empty()) {
            if (!same_secret(query_value(query, "token"), server_->config.token))
                return answer(req, http::status::forbidden, "this server needs its token: ?token=...");
        } else if (!loopback_host(std::string(req[http::field::host]))) {
            // Without a token only pages asked for by the loopback name are served, so that a
            // web page elsewhere cannot reach this one by a name that points here.
            return answer(req, http::status::forbidden, "ask for this server at its loopback address");
        }
        if (websocket::is_upgrade(req)) {
            if (path != kLivePath) return answer(req, http::status::not_found, "no such place");
            const std::string origin(req[http::field::origin]);
            if (!origin.empty() && origin != "http://" + std::string(req[http::field::host]))
                return answer(req, http::status::forbidden, "a page of another site cannot connect");
            // The request's time limit must not carry over to a connection meant to stay open; the
            // viewer's stream has timeouts of its own.
            stream_.expires_never();
            int id;
            {
                std::lock_guard<std::mutex> lock(server_->mutex);
                // Numbers start at 1, which leaves 0 free to mean every viewer in
                // publish_record().
                id = server_->next_id++;
            }
            std::make_shared<Viewer>(stream_.release_socket(), server_, id)->start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return answer(req, http::status::method_not_allowed, "only GET");
        // Runs on the I/O thread, so the page source must cope with being called while the run is
        // flying.
        Server::Page page = server_->pages(path);
        if (!page.found || !page.body) return answer(req, http::status::not_found, "no such place");
        send(req, http::status::ok, page.type, page.body, page.policy);
    }

    // The port may be missing from the Host, as clients leave it out when it is the default for
    // HTTP. With port 8036, both "localhost" and "localhost:8036" pass, and "localhost:80" does
    // not.
    bool loopback_host(const std::string& host) const {
        const std::string port = ":" + std::to_string(server_->acceptor.local_endpoint().port());
        for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
            if (host == name || host == name + port) return true;
        return false;
    }

    void answer(const http::request<http::string_body>& req, http::status status, const std::string& text) {
        send(req, status, "text/plain; charset=utf-8", std::make_shared<const std::string>(text + "\n"));
    }

    void send(const http::request<http::string_body>& req, http::status status, const std::string& type,
              std::shared_ptr<const std::string> body, const std::string& policy = "default-src 'none'") {
        // The response is kept in the object because the write goes on after this returns; the
        // handler's shared pointer keeps both alive until sent().
        body_ = std::move(body);
        res_.emplace(status, req.version());
        res_->set(http::field::server, kServerName);
        res_->set(http::field::content_type, type);
        res_->set(http::field::cache_control, "no-store");
        res_->set("X-Content-Type-Options", "nosniff");
        res_->set("X-Frame-Options", "DENY");
        if (!policy.empty()) res_->set("Content-Security-Policy", policy);
        // One request per connection: sent() starts no further read.
        res_->keep_alive(false);
        // A HEAD request gets the headers of the same GET, with the full length but no body.
        if (req.method() != http::verb::head) res_->body() = *body_;
        res_->content_length(body_->size());
        http::async_write(stream_, *res_, beast::bind_front_handler(&Request::sent, shared_from_this()));
    }
    // Tells the client that nothing more follows. The socket itself closes with this object, once
    // the handler lets go of it.
    void sent(error_code, std::size_t) {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    Server::Impl* server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> res_;
    std::shared_ptr<const std::string> body_;
};

// Each connection gets its own strand. The next accept is started from the handler, after a failed
// one as well, so one bad connection does not end the listening; closing the acceptor does.
void Server::Impl::accept() {
    acceptor.async_accept(net::make_strand(io), [this](error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) std::make_shared<Request>(std::move(socket), this)->start();
        accept();
    });
}

// Nothing is opened here. `impl_` stays null until start() succeeds, and the other methods then do
// nothing or return an empty result.
Server::Server(Config config, PageSource pages) : config_(std::move(config)), pages_(std::move(pages)) {}

Server::~Server() { stop(); }

// Works on a local Impl and keeps it only once the socket is listening, so a failed start leaves
// the server as it was. Each step runs only if those before it went well, and the first error is
// the one reported.
bool Server::start(std::string* error) {
    auto impl = std::make_shared<Impl>();
    impl->config = config_;
    impl->pages = pages_;
    error_code ec;
    // make_address() takes no names, so "localhost" is put in as its IPv4 address.
    net::ip::address address = config_.address == "localhost" ? net::ip::make_address("127.0.0.1", ec)
                                                              : net::ip::make_address(config_.address, ec);
    if (ec) {
        if (error) *error = "not an address to listen on: " + config_.address;
        return false;
    }
    const tcp::endpoint where(address, config_.port);
    impl->acceptor.open(where.protocol(), ec);
    if (!ec) impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(where, ec);
    if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error) *error = "cannot listen on " + config_.address + ":" + std::to_string(config_.port) + ": " + ec.message();
        return false;
    }
    // Read back from the socket, since a configured port of 0 lets the system choose one.
    port_ = impl->acceptor.local_endpoint().port();
    impl_ = impl;
    // Queued before the thread starts: an I/O context with nothing to do returns from run() at
    // once, and the thread would end.
    impl_->accept();
    impl_->thread = std::thread([impl] { impl->io.run(); });
    return true;
}

// Can be called again, as the destructor does after an explicit stop: the second call finds no
// `impl_` and returns.
void Server::stop() {
    if (!impl_) return;
    // Every connection is closed on the I/O thread before it stops, so that no operation is
    // left waiting on a socket (on Windows the I/O context waits for those as it goes), and a
    // viewer's stream does not outlive the context.
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    // The closing is posted because viewers may be touched only on the I/O thread. `closed` is
    // captured by reference, which holds because the thread is joined before this function
    // returns, even if the wait below runs out.
    net::post(impl_->io, [impl = impl_.get(), &closed] {
        error_code ignored;
        impl->acceptor.close(ignored);
        std::vector<std::shared_ptr<Viewer>> open;
        {
            // Strong pointers are collected first and the lock let go, because close_now() ends in
            // push(), which takes the same mutex.
            std::lock_guard<std::mutex> lock(impl->mutex);
            for (const std::weak_ptr<Viewer>& w : impl->viewers)
                if (auto v = w.lock()) open.push_back(std::move(v));
        }
        for (auto& v : open) v->close_now();
        closed.set_value();
    });
    done.wait_for(kStopWait);
    // Makes run() return even if handlers are still waiting, so the join cannot hang on a
    // connection that did not close in time.
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_.reset();
}

namespace {
// Calls f for each viewer still alive, from a copy of the list, so the lock is not held meanwhile
// and f may use anything that takes it. Expired entries are removed on the way; nothing else
// prunes the list.
template <class F>
void each_viewer(Server::Impl& impl, F f) {
    std::vector<std::shared_ptr<Viewer>> live;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        auto& list = impl.viewers;
        for (auto it = list.begin(); it != list.end();) {
            if (auto v = it->lock()) {
                live.push_back(std::move(v));
                ++it;
            } else {
                it = list.erase(it);
            }
        }
    }
    for (auto& v : live) f(*v);
}
}  // namespace

void Server::publish(std::shared_ptr<const std::string> frame) {
    if (impl_) each_viewer(*impl_, [&](Viewer& v) { v.offer_frame(frame); });
}

void Server::publish_record(std::shared_ptr<const std::string> record, int viewer) {
    if (impl_) each_viewer(*impl_, [&](Viewer& v) {
            // With 0 the record goes to every greeted viewer. With a number it goes to that one
            // only, and need not wait for its hello.
            if (!viewer || v.id() == viewer) v.offer_record(record, viewer != 0);
        });
}

void Server::send(int viewer, std::shared_ptr<const std::string> message) {
    if (impl_) each_viewer(*impl_, [&](Viewer& v) {
            // A viewer that has left in the meantime matches nothing, and the message is let go
            // without an error.
            if (v.id() == viewer) v.offer_message(message, true);
        });
}

void Server::send_all(std::shared_ptr<const std::string> message) {
    if (impl_) each_viewer(*impl_, [&](Viewer& v) { v.offer_message(message, false); });
}

// Empties the queue under one lock, in order of arrival, so a viewer's join comes before its
// messages. Clearing the flag lets the next overflow be logged again.
std::vector<Server::Incoming> Server::take() {
    std::vector<Incoming> out;
    if (!impl_) return out;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    out.assign(std::make_move_iterator(impl_->incoming.begin()), std::make_move_iterator(impl_->incoming.end()));
    impl_->incoming.clear();
    impl_->overflow_said = false;
    return out;
}

std::size_t Server::viewers() const {
    if (!impl_) return 0;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::size_t n = 0;
    // Counts without pruning. A viewer that has left is included until its last handler has run.
    for (const auto& w : impl_->viewers)
        if (!w.expired()) ++n;
    return n;
}

unsigned long long Server::dropped() const { return impl_ ? impl_->dropped.load() : 0; }

}  // namespace fleet::serve
