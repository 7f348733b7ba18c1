// quillmarsh-test-bridge: the page's command bridge over loopback HTTP, so the built page can
// run unchanged in a real browser against the real commands and note store.
//
//   quillmarsh-test-bridge --port PORT --data-dir DIR [--dist DIR]
//
// It binds 127.0.0.1 only, opens the note store in DIR as the app's setup step does, and uses
// DIR as the application data directory of every command. Like the app, it first takes DIR's
// lock: when another process (an app or a bridge) holds it, it says so on standard error and
// exits with 1 without opening the store. When ready it prints
// "listening on 127.0.0.1:PORT" (PORT 0 picks a free port; the line tells which).
//   POST /invoke/<command>  body: the arguments as JSON text (empty: none; a body sent as
//                           application/octet-stream is a raw-bytes payload)
//                           -> 200 result JSON | 400 error text as a JSON string
//                              | 404 not-found text as a JSON string
//   GET  <anything else>    the files of --dist by the page's asset key rules, falling back to
//                           /index.html.
// Commands run one at a time, as on the app's main thread, and a page's calls run in the order
// the page made them: the browser sends them over several connections, so each call may carry
// "X-QuillMarsh-Call: <load> <number>" (the page load's time origin, larger for each later load,
// and the call's number within that load, from 0) and then waits for its turn. Calls without it
// (the test harness's own) run as they come. Calls are accepted only from the bridge's own
// origin (or from clients that send no Origin, such as the test harness), so another page open
// in the same browser cannot drive the note store.
//
// With QM_BRIDGE_TIMING=<file> in the environment, each command call appends one line to that
// file as soon as its command has returned: "<command> committed <microseconds since the Unix
// epoch>", the wall clock that the browser's performance.timeOrigin also counts from, so a
// benchmark can time a page action up to the moment its change is in the note store.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <httplib.h>

#include "app/asset_paths.h"
#include "app/content_security.h"
#include "app/instance_lock.h"
#include "commands/command_host.h"
#include "database/database.h"
#include "system/json_string.h"
#include "system/path_parts.h"

namespace fs = std::filesystem;
using namespace quillmarsh;

namespace {

struct Options {
    int port = -1;
    fs::path data_dir;
    fs::path dist_dir = QM_DEFAULT_DIST_DIR;
};

[[noreturn]] void usage(std::string_view problem) {
    std::cerr << "quillmarsh-test-bridge: " << problem << "\n"
              << "usage: quillmarsh-test-bridge --port PORT --data-dir DIR [--dist DIR]\n";
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (i + 1 >= argc)
            usage("missing value after " + std::string(flag));
        std::string value = argv[++i];
        if (flag == "--port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535)
                usage("invalid port " + value);
            options.port = static_cast<int>(port);
        } else if (flag == "--data-dir") {
            options.data_dir = value;
        } else if (flag == "--dist") {
            options.dist_dir = value;
        } else {
            usage("unknown option " + std::string(flag));
        }
    }
    if (options.port < 0)
        usage("--port is required");
    if (options.data_dir.empty())
        usage("--data-dir is required");
    // Attachments record their full path, so the data folder must not depend on where a later
    // reader stands.
    options.data_dir = fs::absolute(options.data_dir);
    options.dist_dir = fs::absolute(options.dist_dir);
    return options;
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// A key is served from disk only when every part of it names something inside --dist.
bool servable(std::string_view key) {
    if (key.find('\0') != std::string_view::npos || key.find('\\') != std::string_view::npos)
        return false;
    bool parent = false;
    // Every part after the leading "/".
    for_each_path_part(key.substr(key.empty() ? 0 : 1), "/",
                       [&](std::string_view part) { parent = parent || part == ".."; });
    return !parent;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Bridge {
public:
    Bridge(Database database, Options options)
        : m_options(std::move(options)),
          m_host(AppHandle{
              [data_dir = m_options.data_dir]() -> std::optional<fs::path> { return data_dir; }}) {
        m_host.manage_database(std::move(database));
        if (const char* timing = std::getenv("QM_BRIDGE_TIMING");
            timing != nullptr && *timing != '\0') {
            m_timing.reset(std::fopen(timing, "a"));
            if (!m_timing)
                std::cerr << "quillmarsh-test-bridge: cannot open the timing log " << timing
                          << "\n";
        }
    }

    int run() {
        m_server.set_pre_routing_handler([this](const httplib::Request& request,
                                                httplib::Response& response) {
            if (from_own_origin(request))
                return httplib::Server::HandlerResponse::Unhandled;
            response.status = 403;
            response.set_content(json_string("Calls are accepted only from the bridge's own page"),
                                 "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
        // Replies are small and written in pieces; without this each would wait for the
        // browser's delayed acknowledgement of the piece before (tens of milliseconds).
        m_server.set_tcp_nodelay(true);
        m_server.Post(R"(/invoke/(.*))",
                      [this](const httplib::Request& request, httplib::Response& response) {
                          invoke(request, response);
                      });
        m_server.Get(R"(/.*)", [this](const httplib::Request& request,
                                      httplib::Response& response) { serve(request, response); });

        int port = m_options.port;
        if (port == 0) {
            port = m_server.bind_to_any_port("127.0.0.1");
        } else if (!m_server.bind_to_port("127.0.0.1", port)) {
            port = -1;
        }
        if (port < 0) {
            std::cerr << "quillmarsh-test-bridge: cannot listen on 127.0.0.1:" << m_options.port
                      << "\n";
            return 1;
        }
        m_port = port;
        std::cout << "listening on 127.0.0.1:" << port << std::endl;
        return m_server.listen_after_bind() ? 0 : 1;
    }

private:
    // Browsers send Origin with every cross-origin POST; a page of another origin must not be
    // able to reach the commands. Host is checked too, against DNS rebinding.
    bool from_own_origin(const httplib::Request& request) const {
        const std::string port = std::to_string(m_port);
        if (request.has_header("Host")) {
            std::string host = request.get_header_value("Host");
            if (host != "127.0.0.1:" + port && host != "localhost:" + port)
                return false;
        }
        if (!request.has_header("Origin"))
            return true;
        std::string origin = request.get_header_value("Origin");
        return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    }

    void invoke(const httplib::Request& request, httplib::Response& response) {
        std::string name = request.matches[1];
        CommandArgs args;
        if (request.get_header_value("Content-Type").starts_with("application/octet-stream")) {
            args.kind = CommandArgs::Kind::RawBytes;
        } else {
            args.json = request.body;
        }

        std::optional<CommandReply> answer;
        bool known;
        {
            std::unique_lock lock(m_commands);
            const std::optional<CallTurn> turn = call_turn(request);
            if (turn)
                wait_for_turn(lock, *turn);
            known = m_host.call(name, args, [&](CommandReply reply) { answer = std::move(reply); });
            if (m_timing)
                report_committed(name);
            if (turn && turn->load == m_load) {
                m_next_call = std::max(m_next_call, turn->number + 1);
                m_turn.notify_all();
            }
        }
        if (!known) {
            response.status = 404;
            response.set_content(json_string(command_not_found_message(name)), "application/json");
        } else if (answer && answer->ok) {
            response.status = 200;
            response.set_content(answer->body, "application/json");
        } else {
            response.status = 400;
            response.set_content(json_string(answer ? answer->body : "No reply"),
                                 "application/json");
        }
    }

    struct CallTurn {
        double load = 0;
        std::uint64_t number = 0;
    };

    static std::optional<CallTurn> call_turn(const httplib::Request& request) {
        const std::string value = request.get_header_value("X-QuillMarsh-Call");
        const std::size_t space = value.find(' ');
        if (space == std::string::npos)
            return std::nullopt;
        CallTurn turn;
        const char* end = value.data() + value.size();
        auto [load_end, load_error] =
            std::from_chars(value.data(), value.data() + space, turn.load);
        auto [number_end, number_error] =
            std::from_chars(value.data() + space + 1, end, turn.number);
        if (load_error != std::errc() || load_end != value.data() + space ||
            number_error != std::errc() || number_end != end)
            return std::nullopt;
        return turn;
    }

    // Holds `lock` until every earlier call of the same page load has run. A later load starts
    // the numbering afresh; a call of an earlier load runs at once, as that page is gone. A call
    // that never arrives (its request lost) must not stop the bridge: after a long wait the
    // next call runs anyway, with a line on standard error.
    void wait_for_turn(std::unique_lock<std::mutex>& lock, const CallTurn& turn) {
        if (turn.load > m_load) {
            m_load = turn.load;
            m_next_call = 0;
        }
        if (turn.load < m_load)
            return;
        const bool in_turn = m_turn.wait_for(lock, std::chrono::seconds(30), [&] {
            return turn.load != m_load || turn.number <= m_next_call;
        });
        if (!in_turn)
            std::cerr << "quillmarsh-test-bridge: call " << turn.number << " runs without call "
                      << m_next_call << ", which never arrived\n";
    }

    void report_committed(std::string_view name) const {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
        std::fprintf(m_timing.get(), "%.*s committed %lld\n", static_cast<int>(name.size()),
                     name.data(), static_cast<long long>(micros));
        std::fflush(m_timing.get());
    }

    void serve(const httplib::Request& request, httplib::Response& response) const {
        for (const std::string& key : asset_key_candidates(request.path)) {
            if (!servable(key))
                continue;
            if (std::optional<std::string> body = read_file(m_options.dist_dir / key.substr(1))) {
                response.status = 200;
                response.set_content(std::move(*body), std::string(asset_content_type(key)));
                // The app's policy, so the page's tests run under it too. The script is allowed
                // by its origin; the bundle's hash is the app's own addition.
                if (key.ends_with(".html"))
                    response.set_header("Content-Security-Policy",
                                        content_security_policy_header(kContentSecurityPolicy, {}));
                return;
            }
        }
        response.status = 404;
        response.set_content("no built page in " + m_options.dist_dir.string(), "text/plain");
    }

    Options m_options;
    CommandHost m_host;
    std::mutex m_commands;
    // The page load whose calls run in turn, and the number of its next call; guarded by
    // m_commands.
    std::condition_variable m_turn;
    double m_load = 0;
    std::uint64_t m_next_call = 0;
    httplib::Server m_server;
    int m_port = 0;
    // The timing log, open only when asked for; commands run one at a time, so lines never mix.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> m_timing{nullptr, &std::fclose};
};

} // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    InstanceLockAttempt lock = InstanceLockAttempt::acquire(options.data_dir);
    if (lock.outcome == InstanceLockAttempt::Outcome::held) {
        std::cerr << "quillmarsh-test-bridge: another process is running with the data folder "
                  << options.data_dir.string() << std::endl;
        return 1;
    }
    ErrorOr<Database> opened = Database::open(options.data_dir);
    if (!opened) {
        std::cerr << "Failed to initialize database: " << opened.error().message() << std::endl;
        return 101;
    }
    // Only a store that opened runs unguarded; a failure to open it is the one line to print.
    if (lock.outcome == InstanceLockAttempt::Outcome::failed)
        std::cerr << "quillmarsh-test-bridge: " << unlocked_start_message(lock) << std::endl;
    Bridge bridge(opened.release_value(), std::move(options));
    return bridge.run();
}
