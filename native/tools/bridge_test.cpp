// The test bridge as the page's browser tests use it: started as its own process on a free
// port, driven over HTTP, and refusing to start over a store it cannot open or over a data
// folder that another process holds.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

namespace fs = std::filesystem;

struct Exit {
    int code = -1;
    std::string stderr_text;
};

// One running bridge; stopped when the object goes.
class BridgeProcess {
public:
    BridgeProcess(const fs::path& data_dir, const fs::path& dist_dir) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(QM_TEST_BRIDGE_PATH, QM_TEST_BRIDGE_PATH, "--port", "0", "--data-dir",
                    data_dir.c_str(), "--dist", dist_dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        // Blocks until the bridge prints its line or closes its output by exiting.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.rfind(prefix, 0) == 0)
            m_port = std::stoi(line.substr(prefix.size()));
    }
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;
    // Terminating and reaping the child means no bridge outlives its object; the last test relies
    // on this to free the data folder when its inner block ends.
    ~BridgeProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int port() const { return m_port; }

private:
    // -1 means no child was started, so the destructor signals nothing.
    pid_t m_pid = -1;
    int m_port = 0;
};

class BridgeTest : public ::testing::Test {
protected:
    // Each test gets a fresh root: a built page under dist with an index and one script, and
    // secret.txt beside dist, outside the served folder, for the path-climbing check.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qm-bridge-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "dist" / "assets");
        std::ofstream(m_root / "dist" / "index.html") << "<!doctype html><div id=\"root\"></div>";
        std::ofstream(m_root / "dist" / "assets" / "app.js") << "export {};";
        std::ofstream(m_root / "secret.txt") << "not for the page";
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(BridgeTest, DispatchesCallsAndServesThePage) {
    BridgeProcess bridge(m_root / "data", m_root / "dist");
    ASSERT_GT(bridge.port(), 0);
    httplib::Client client("127.0.0.1", bridge.port());

    // Results are JSON text, so a string result arrives quoted; the empty body stands for no
    // arguments.
    auto version = client.Post("/invoke/get_app_version", "", "application/json");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    EXPECT_EQ(version->body, "\"1.0.3\"");

    auto created =
        client.Post("/invoke/create_page", R"({"title":"From the bridge"})", "application/json");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 200);
    EXPECT_NE(created->body.find("\"title\":\"From the bridge\""), std::string::npos);

    // A null for a required string argument is refused with 400, the decoder's message wrapped as
    // a JSON string.
    auto refused = client.Post("/invoke/create_page", R"({"title":null})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->body, "\"Invalid argument `title` of command `create_page`: invalid type: "
                             "null, expected a string\"");

    // Names match exactly: "Get_pages" is unknown even though get_pages exists.
    auto unknown = client.Post("/invoke/Get_pages", "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(unknown->body, "\"Command `Get_pages` not found\"");

    auto data_dir = client.Post("/invoke/get_app_data_dir", "", "application/json");
    ASSERT_TRUE(data_dir);
    // The bridge reports its --data-dir as the application data directory; the path built here is
    // already absolute, so the text matches.
    EXPECT_EQ(data_dir->body, "\"" + (m_root / "data").string() + "\"");

    // A path naming no file in dist falls back to index.html, served as HTML.
    auto fallback = client.Get("/settings");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->status, 200);
    EXPECT_EQ(fallback->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(fallback->body, "<!doctype html><div id=\"root\"></div>");

    auto script = client.Get("/assets/app.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
    EXPECT_EQ(script->body, "export {};");

    // Nothing outside the page's folder is served, however the path is spelled.
    auto climbing = client.Get("/assets/%2e%2e/%2e%2e/secret.txt");
    ASSERT_TRUE(climbing);
    // The encoded parent steps must not reach secret.txt; the reply is the index fallback instead.
    EXPECT_EQ(climbing->body, "<!doctype html><div id=\"root\"></div>");
}

TEST_F(BridgeTest, RefusesCallsFromOtherOrigins) {
    BridgeProcess bridge(m_root / "data", m_root / "dist");
    ASSERT_GT(bridge.port(), 0);
    httplib::Client client("127.0.0.1", bridge.port());
    // Only an Origin naming the bridge's own address and port passes; any other is answered 403
    // before the command is looked up.
    std::string own = "http://127.0.0.1:" + std::to_string(bridge.port());

    auto foreign = client.Post("/invoke/get_pages", {{"Origin", "http://example.com"}}, "{}",
                               "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    auto same = client.Post("/invoke/get_pages", {{"Origin", own}}, "{}", "application/json");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 200);
    // A fresh store holds no pages, so the list is empty.
    EXPECT_EQ(same->body, "[]");
}

// Writes one whole HTTP request on a connection of its own and returns the connection, whose
// reply is read later; -1 when the connection fails.
int send_request(int port, std::string_view request) {
    // The request is written by hand so the test sets every header and the reply waits on its own
    // connection; a failed connect or a short write both give -1.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes the connection, which the request's Connection: close has it do
// after replying.
std::string read_reply(int fd) {
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

TEST_F(BridgeTest, RunsThePagesCallsInTheOrderItMadeThem) {
    BridgeProcess bridge(m_root / "data", m_root / "dist");
    ASSERT_GT(bridge.port(), 0);
    httplib::Client client("127.0.0.1", bridge.port());
    auto created =
        client.Post("/invoke/create_page", R"({"title":"Saved twice"})", "application/json");
    ASSERT_TRUE(created);
    const std::string id = created->body.substr(created->body.find("\"id\":\"") + 6, 36);
    const auto save = [&](std::string_view content) {
        return R"({"id":")" + id + R"(","title":"Saved twice","content":")" + std::string(content) +
               R"(","workspaceId":null,"parentPageId":null,"position":0})";
    };

    // The page's second save reaches the bridge before its first.
    const std::string second = save("second");
    // Call 1 of a load is sent first on its own connection; the bridge holds it until call 0 of
    // the same load has run, so call 0, sent next over the client, must still complete.
    const int late = send_request(
        bridge.port(),
        "POST /invoke/update_page HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge.port()) +
            "\r\nX-QuillMarsh-Call: 1765000000000.5 1\r\nContent-Type: "
            "application/json\r\nConnection: close\r\nContent-Length: " +
            std::to_string(second.size()) + "\r\n\r\n" + second);
    ASSERT_GE(late, 0);
    auto first = client.Post("/invoke/update_page", {{"X-QuillMarsh-Call", "1765000000000.5 0"}},
                             save("first"), "application/json");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // Call 1's reply comes only after call 0 has run; this read blocks until the bridge closes
    // that connection.
    EXPECT_EQ(read_reply(late).rfind("HTTP/1.1 200", 0), 0u);

    auto pages = client.Post("/invoke/get_pages", "{}", "application/json");
    ASSERT_TRUE(pages);
    // Had the calls run in arrival order, "first" would be the stored content.
    EXPECT_NE(pages->body.find(R"("content":"second")"), std::string::npos) << pages->body;
}

// A directory where the database file belongs makes the store fail to open; std::system runs
// through the shell, so standard error lands in a file and the status is read with WIFEXITED and
// WEXITSTATUS.
TEST_F(BridgeTest, ExitsWith101WhenTheStoreCannotOpen) {
    // A folder where the database file should be.
    fs::create_directories(m_root / "data" / "quillmarsh.db");
    std::string command = std::string(QM_TEST_BRIDGE_PATH) + " --port 0 --data-dir '" +
                          (m_root / "data").string() + "' 2>'" + (m_root / "stderr.txt").string() +
                          "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    std::ifstream in(m_root / "stderr.txt");
    std::string first_line;
    std::getline(in, first_line);
    EXPECT_EQ(first_line.rfind("Failed to initialize database: ", 0), 0u) << first_line;
    // The reason must follow the fixed prefix, not an empty remainder.
    EXPECT_GT(first_line.size(), std::string("Failed to initialize database: ").size());
}

// One command line serves both runs, the one against a held lock and the one after.
TEST_F(BridgeTest, ExitsWith1WhenAnotherProcessHoldsTheDataFolder) {
    std::string command = std::string(QM_TEST_BRIDGE_PATH) + " --port 0 --data-dir '" +
                          (m_root / "data").string() + "' 2>'" + (m_root / "stderr.txt").string() +
                          "'";
    {
        BridgeProcess first(m_root / "data", m_root / "dist");
        ASSERT_GT(first.port(), 0);
        // The first keeps its open store; a second bridge that opened the store would fail with
        // 101.
        fs::rename(m_root / "data" / "quillmarsh.db", m_root / "data" / "moved.db");
        fs::create_directories(m_root / "data" / "quillmarsh.db");

        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        // Exit 1 with this exact line, and not 101, shows the lock is checked before the store is
        // opened.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream in(m_root / "stderr.txt");
        std::string first_line;
        std::getline(in, first_line);
        EXPECT_EQ(first_line,
                  "quillmarsh-test-bridge: another process is running with the data folder " +
                      (m_root / "data").string());
    }
    // Once the first has gone, the folder is free again (and its store is now the folder).
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
}

} // namespace
