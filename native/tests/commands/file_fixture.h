// What the tests of the file commands and of the backup share: a note store with one page in
// a fresh data folder, and helpers for folders, child processes and the system's error texts.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace quillmarsh::testing {

namespace fs = std::filesystem;

// Changes the working directory for one test and restores it afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& path) : m_saved(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

inline std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `work` in a forked child (to change what the test process must keep: its limits, its
// user) and returns the text it gave; the child's failure fails the test.
template <typename Work>
std::string text_from_child(Work work) {
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        ::close(answer[0]);
        const std::string text = work();
        const bool written =
            ::write(answer[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

inline bool ends_with_os_error(const std::string& text) {
    return std::regex_search(text, std::regex(R"( \(os error [0-9]+\)$)"));
}

class FileCommandsTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        page_id = ok("create_page", R"({"title":"P"})")["id"];
    }

    nlohmann::json save(const std::string& filename, const std::vector<int>& data,
                        const std::string& page = "") {
        return ok("save_attachment", nlohmann::json({{"pageId", page.empty() ? page_id : page},
                                                     {"filename", filename},
                                                     {"data", data}})
                                         .dump());
    }

    std::string read_error(const std::string& path) {
        return error("read_attachment", nlohmann::json({{"filepath", path}}).dump());
    }

    std::string page_id;
};

} // namespace quillmarsh::testing
