// The file-system scope over real folders: which paths a page may name, under the permission
// set as built.
#include "app/app_context.h"
#include "app/fs_scope.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillmarsh {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(FsScopeTest, ResolvesAndChecksEveryNamedPath) {
    const testing::TempDir temp{"qm-scope"};
    const fs::path root = fs::canonical(temp.path());
    const fs::path data = root / "data";
    fs::create_directories(data / "sub");
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "secret.txt") << "x";
    std::ofstream(data / "quillmarsh.db") << "x";
    fs::create_symlink(root / "outside" / "secret.txt", data / "link-out");
    fs::create_directory_symlink(root / "outside", data / "folder-out");
    fs::create_directories(root / "data2");
    fs::create_symlink(data / "quillmarsh.db", data / "link-in");

    const auto result = build_app_context();
    ASSERT_TRUE(result.is_ok()) << result.error();
    const PermissionSet& permissions = result.value().permissions;
    const ScopeVariables folders{data, data};

    struct Case {
        std::string text;
        bool follow;
        std::string error; // empty: admitted as `path`
        fs::path path;
    };
    const Case cases[] = {
        {"$APPDATA", true, "", data},
        {"$APPDATA/", true, "", data},
        {"$APPDATA/quillmarsh.db", true, "", data / "quillmarsh.db"},
        {"$APPLOCALDATA/sub/new.txt", true, "", data / "sub" / "new.txt"},
        {(data / "sub" / ".." / "quillmarsh.db").string(), true, "", data / "quillmarsh.db"},
        {"$APPDATA/../outside/secret.txt",
         true,
         "forbidden path: $APPDATA/../outside/secret.txt",
         {}},
        {"$APPDATA/sub/../../data2", true, "forbidden path: $APPDATA/sub/../../data2", {}},
        // A link leading out: refused when followed, the link itself admitted when not.
        {"$APPDATA/link-out", true, "forbidden path: $APPDATA/link-out", {}},
        {"$APPDATA/link-out", false, "", data / "link-out"},
        // A link among the folders above is always followed.
        {"$APPDATA/folder-out/secret.txt",
         false,
         "forbidden path: $APPDATA/folder-out/secret.txt",
         {}},
        {"$APPDATA/a\0/../../outside"s, true, "forbidden path: the path holds a NUL byte", {}},
        // Look-alikes of the variable and of the folder.
        {"$APPDATAX/file",
         true,
         "path must be absolute or begin with $APPDATA or $APPLOCALDATA: $APPDATAX/file",
         {}},
        {(root / "data2" / "x").string(),
         true,
         "forbidden path: " + (root / "data2" / "x").string(),
         {}},
        {"relative/file",
         true,
         "path must be absolute or begin with $APPDATA or $APPLOCALDATA: relative/file",
         {}},
        {"/etc/passwd", true, "forbidden path: /etc/passwd", {}},
    };
    // The refusal's text, or "" for a path admitted.
    const auto error_of = [](const ErrorOr<ScopedPath>& scoped) {
        return scoped.is_error() ? scoped.error().message() : std::string();
    };
    for (const auto& c : cases) {
        const ErrorOr<ScopedPath> scoped =
            resolve_scoped_path(c.text, permissions, folders, c.follow);
        EXPECT_EQ(error_of(scoped), c.error) << c.text;
        if (c.error.empty()) {
            EXPECT_EQ(scoped.value().path, c.path) << c.text;
        }
    }

    // A followed link inside the scope is worked on where it leads.
    const ErrorOr<ScopedPath> link_in =
        resolve_scoped_path("$APPDATA/link-in", permissions, folders, true);
    EXPECT_EQ(error_of(link_in), "");
    EXPECT_EQ(link_in.value().path, data / "link-in");
    EXPECT_EQ(link_in.value().target, data / "quillmarsh.db");

    // A variable whose folder is unknown names nothing; an absolute path is then out of scope.
    const ScopeVariables unknown{};
    EXPECT_EQ(error_of(resolve_scoped_path("$APPDATA/x", permissions, unknown, true)),
              "unknown path");
    EXPECT_EQ(error_of(resolve_scoped_path((data / "x").string(), permissions, unknown, true)),
              "forbidden path: " + (data / "x").string());
}

} // namespace
} // namespace quillmarsh
