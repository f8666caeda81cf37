/*
 * Runs a small HTTP/1.1 server on loopback that the end-to-end tests and the pages inside the
 * shell both talk to. start binds the listener and starts an accept thread, which gives every
 * connection its own worker thread running serve. serve reads the request headers, pulls out the
 * method, target and Origin, and answer logs the request under m_mutex and picks a reply by path.
 * A test and the driver page meet in two maps guarded by that mutex: call queues a command that
 * the page takes from /next-command, then waits on m_changed until /report stores the outcome
 * under the command's id. stop, which the destructor also runs, joins every thread before the
 * members go.
 */
#include "fake_host_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace vellmoor::e2e {

namespace {

// Undoes form-style escaping. Each '%' followed by two more characters becomes the byte those two
// hex digits give, and '+' becomes a space. A '%' with fewer than two characters after it is
// copied as is. For example "a%2Cb+c" gives "a,b c".
std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // Skips the two hex digits just used; the loop's ++i then moves past the last of them.
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits the text after the first '?' on '&' into name/value pairs, decoding only the values. A
// pair without '=' is dropped, a repeated name keeps its last value, and a target with no '?'
// gives an empty map.
std::map<std::string, std::string> query_of(const std::string& target)
{
    std::map<std::string, std::string> query;
    auto mark = target.find('?');
    if (mark == std::string::npos)
        return query;
    std::istringstream parts(target.substr(mark + 1));
    std::string part;
    while (std::getline(parts, part, '&')) {
        auto eq = part.find('=');
        if (eq != std::string::npos)
            query[part.substr(0, eq)] = percent_decode(part.substr(eq + 1));
    }
    return query;
}

// Builds a whole reply with Connection: close, because serve answers one request per connection
// and then closes it. Only 200 and 204 get their own reason phrases; any other status is labelled
// Not Found. The allow-origin header echoes the request's Origin, so a page of another origin may
// read the answer through fetch. Without an Origin the header is left out.
std::string response(int status, const std::string& type, const std::string& body, const std::string& origin)
{
    std::ostringstream out;
    out << "HTTP/1.1 " << status << (status == 200 ? " OK" : status == 204 ? " No Content" : " Not Found") << "\r\n";
    if (!origin.empty())
        out << "Access-Control-Allow-Origin: " << origin << "\r\n";
    out << "Cache-Control: no-store\r\nContent-Type: " << type << "\r\nContent-Length: " << body.size() << "\r\nConnection: close\r\n\r\n"
        << body;
    return out.str();
}

}

std::string FakeHostApi::frame_probe_page()
{
    // Posts straight to the shell's message handler, as any frame of a page
    // can, and tells its parent what came back.
    return R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>probe</title></head><body><script>
const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellmoor;
const tell = (ok, value) => parent.postMessage({ ok: ok, value: value }, "*");
if (!channel) tell(false, "no message handler in this frame");
else channel.postMessage(JSON.stringify({ cmd: "plugin:window|is_maximized", args: {} })).then(
  (reply) => tell(true, reply),
  (error) => tell(false, String(error && error.message !== undefined ? error.message : error)));
</script></body></html>)HTML";
}

// The page polls /next-command and waits 100 ms after a 204 or any fetch error. It runs one
// command for each 200 reply. It then reports to /report the command's id, whether it threw, the
// JSON of its value (undefined is sent as null) and its own URL. Indirect eval runs "__eval"
// scripts at global scope. "__goto" navigates away without reporting, and the new page starts
// polling on its own. The server address is written into the script, so the server must sit on the
// default port for the page to reach it.
std::string FakeHostApi::driver_page()
{
    return R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>driver</title></head>
<body style="background:#102030;color:#fff"><h1>driver</h1><script>
(async function () {
  const base = "http://127.0.0.1:8765";
  for (;;) {
    try {
      const next = await fetch(base + "/next-command", { cache: "no-store" });
      if (next.status === 200) {
        const command = await next.json();
        if (command.cmd === "__goto") { location.href = command.args.url; return; }
        let ok = true, value;
        try {
          if (command.cmd === "__eval") {
            value = await (0, eval)(command.args.script);
          } else {
            if (typeof window.__VELLMOOR__ !== "object") throw "no bridge object";
            value = await window.__VELLMOOR__.invoke(command.cmd, command.args);
          }
        } catch (error) { ok = false; value = String(error); }
        await fetch(base + "/report?id=" + command.id + "&ok=" + ok + "&value=" +
          encodeURIComponent(JSON.stringify(value === undefined ? null : value)) +
          "&url=" + encodeURIComponent(location.href), { cache: "no-store" });
        continue;
      }
    } catch (error) {}
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
})();
</script></body></html>)HTML";
}

// Opens a listener on loopback only. SO_REUSEADDR lets a test bind the same port again right after
// stop, while old connections are still in TIME_WAIT. If bind or listen fails, the socket is
// closed and m_listener goes back to -1, so running() stays false.
bool FakeHostApi::start(std::uint16_t port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    // Set before the thread starts; otherwise accept_loop would see false and return at once.
    m_running = true;
    m_acceptor = std::thread([this] { accept_loop(); });
    return true;
}

// exchange makes a second stop, including the destructor's, do nothing. The acceptor is joined
// first, so m_workers stops growing before the workers are joined. The listener is closed only
// after that, so accept_loop never polls a closed descriptor. A worker sees the cleared flag at
// its next poll, which can be up to 2 s later.
void FakeHostApi::stop()
{
    if (!m_running.exchange(false))
        return;
    m_acceptor.join();
    ::close(m_listener);
    m_listener = -1;
    for (auto& worker : m_workers)
        worker.join();
    m_workers.clear();
}

// Uses poll with a 50 ms timeout instead of blocking in accept, so a cleared m_running is noticed
// quickly. Each accepted connection gets its own thread, kept until stop joins it. m_workers is
// only touched here and in stop after this thread has been joined.
void FakeHostApi::accept_loop()
{
    while (m_running) {
        pollfd waiting { m_listener, POLLIN, 0 };
        if (::poll(&waiting, 1, 50) != 1)
            continue;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// Reads until the header end "\r\n\r\n" appears. It gives up after 2 s without data, at end of
// stream or once the server stops. A request body is never read. If nothing arrived the method is
// empty, no reply is sent and the socket is just closed.
void FakeHostApi::serve(int fd)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd waiting { fd, POLLIN, 0 };
        if (!m_running || ::poll(&waiting, 1, 2000) != 1)
            break;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::istringstream lines(request);
    std::string method, target, version, line, origin;
    // The request line is read as three words split on whitespace; the getline after it drops the
    // rest of that line.
    lines >> method >> target >> version;
    std::getline(lines, line);
    // getline splits on '\n' only, so each header line keeps its '\r' and the blank line that ends
    // the headers reads as "\r".
    while (std::getline(lines, line) && line != "\r") {
        // Only the spellings "Origin:" and "origin:" are matched. The value is trimmed of leading
        // spaces and of the trailing '\r' and spaces.
        if (line.rfind("Origin:", 0) == 0 || line.rfind("origin:", 0) == 0) {
            origin = line.substr(7);
            while (!origin.empty() && (origin.front() == ' '))
                origin.erase(0, 1);
            while (!origin.empty() && (origin.back() == '\r' || origin.back() == ' '))
                origin.pop_back();
        }
    }
    if (!method.empty()) {
        std::string reply = answer(method, target, origin);
        std::size_t sent = 0;
        // send may write only part of the reply, so it loops until all is sent. MSG_NOSIGNAL makes
        // a peer that has closed the connection cause an error return instead of SIGPIPE, and the
        // loop then stops.
        while (sent < reply.size()) {
            ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
}

// Each request is logged before routing, with the full target, query included, in its path field,
// and the waiters are woken. So wait_for_request also sees polls of /next-command and /report. The
// route is picked from the target without its query. /api/vms returns a fixed one-VM list.
// /next-command and /report carry the command exchange. /frame-probe returns the probe page. Any
// other path ending in '/' gets the driver page, and everything else gets 404.
std::string FakeHostApi::answer(const std::string& method, const std::string& target, const std::string& origin)
{
    std::string path = target.substr(0, target.find('?'));
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({ method, target, origin, std::chrono::steady_clock::now() });
        m_changed.notify_all();
    }
    if (path == "/api/vms")
        return response(200, "application/json", R"([{"name":"alpha","state":"running","is_template":false}])", origin);
    // Hands out one queued command per poll, oldest first; an empty queue answers 204, which the
    // page treats as nothing to do yet.
    if (path == "/next-command") {
        std::lock_guard lock(m_mutex);
        if (m_commands.empty())
            return response(204, "text/plain", "", origin);
        auto command = m_commands.front();
        m_commands.pop_front();
        return response(200, "application/json", command.dump(), origin);
    }
    // Stores the outcome under the command's id and wakes call. The value is parsed without
    // exceptions, so text that is not JSON becomes a discarded value instead of an error. A
    // missing id reads as 0, and a repeated id overwrites the earlier report.
    if (path == "/report") {
        auto query = query_of(target);
        Report report;
        report.ok = query["ok"] == "true";
        report.value = nlohmann::json::parse(query["value"], nullptr, false);
        report.page_url = query["url"];
        std::lock_guard lock(m_mutex);
        m_reports[std::atoi(query["id"].c_str())] = report;
        m_changed.notify_all();
        return response(204, "text/plain", "", origin);
    }
    if (path == "/frame-probe")
        return response(200, "text/html", frame_probe_page(), origin);
    // Every console page ("/", "/networking/", ...) is the driver page.
    if (path.ends_with("/"))
        return response(200, "text/html", driver_page(), origin);
    return response(404, "text/plain", "not found", origin);
}

std::vector<FakeHostApi::Request> FakeHostApi::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeHostApi::clear_requests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// The predicate is checked at once over the whole log, so a request logged before this call also
// counts. After that it is checked again on each notify from answer. The first match in arrival
// order is returned, or nothing once the limit passes. match runs while m_mutex is held, so it
// must not call back into this object.
std::optional<FakeHostApi::Request> FakeHostApi::wait_for_request(const std::function<bool(const Request&)>& match, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    std::optional<Request> found;
    m_changed.wait_for(lock, limit, [&] {
        for (const auto& request : m_requests) {
            if (match(request)) {
                found = request;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Ids start at 1 and grow under the lock, so they never equal the 0 that send_page_to uses.
// wait_for releases the lock while waiting, which lets a worker's answer take the command and
// later store its report. A command that times out stays in the queue, and its report, if one
// comes, stays in m_reports.
std::optional<FakeHostApi::Report> FakeHostApi::call(const std::string& command, nlohmann::json args, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    int id = m_next_id++;
    m_commands.push_back({ { "id", id }, { "cmd", command }, { "args", std::move(args) } });
    if (!m_changed.wait_for(lock, limit, [&] { return m_reports.contains(id); }))
        return std::nullopt;
    return m_reports[id];
}

// Queues a navigation and returns without waiting. The page takes it on its next poll, and the
// page it loads answers the calls after that.
void FakeHostApi::send_page_to(const std::string& url)
{
    std::lock_guard lock(m_mutex);
    m_commands.push_back({ { "id", 0 }, { "cmd", "__goto" }, { "args", { { "url", url } } } });
}

}
