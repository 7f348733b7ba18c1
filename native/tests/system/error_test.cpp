// The one error type: the texts of its three forms, a row of QM_TRY steps stopping at the first
// failure, and a result misused (its value taken from an error) ending the program in every
// build.
#include "system/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillmarsh {
namespace {

// The rows cover both OS entry points, a raw errno and a std::error_code, plus an engine error and
// a refusal; the OS forms append "(os error N)" to the system's text, while the others keep their
// message as given and a refusal carries code 0.
TEST(ErrorTest, EachFormSaysItsText) {
    struct Case {
        const char* name;
        Error error;
        Error::Kind kind;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"errno", Error::from_errno(ENOSPC), Error::Kind::Os, ENOSPC,
         "No space left on device (os error 28)"},
        {"standard library",
         Error::from_error_code(std::make_error_code(std::errc::not_a_directory)), Error::Kind::Os,
         ENOTDIR, "Not a directory (os error 20)"},
        {"engine with its message", Error::engine(26, "file is not a database"),
         Error::Kind::Engine, 26, "file is not a database"},
        {"refusal", Error::refusal("unknown path"), Error::Kind::Refusal, 0, "unknown path"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.name;
        EXPECT_EQ(c.error.code(), c.code) << c.name;
        EXPECT_EQ(c.error.message(), c.message) << c.name;
    }
    EXPECT_TRUE(Error::from_errno(EFBIG).is_errno(EFBIG));
    // is_errno needs the Os kind, not just the number: an engine code equal to EFBIG still answers
    // false.
    EXPECT_FALSE(Error::engine(EFBIG, "an engine code, not errno").is_errno(EFBIG));
}

TEST(ErrorTest, ContextGoesInFrontAndKeepsWhatFailed) {
    const Error cause = Error::from_errno(ENOENT);
    // The context goes in front with ": ", while kind and code stay, so is_errno still finds
    // ENOENT.
    const Error told = cause.with_context("while copying the attachments");
    EXPECT_EQ(told.message(),
              "while copying the attachments: No such file or directory (os error 2)");
    EXPECT_TRUE(told.is_errno(ENOENT));
    EXPECT_EQ(cause.message(), "No such file or directory (os error 2)"); // a copy was told

    // The last context added comes first, giving "outer: inner: original".
    const Error twice = Error::refusal("unknown path")
                            .with_context("while resolving the data folder")
                            .with_context("Failed to get app data directory");
    EXPECT_EQ(twice.message(),
              "Failed to get app data directory: while resolving the data folder: unknown path");
    EXPECT_EQ(twice.kind(), Error::Kind::Refusal);
}

// Three steps that record that they ran; step `failing` fails.
ErrorOr<int> run_steps(int failing, std::vector<int>& ran) {
    // Each call is recorded before its outcome is decided, so `ran` shows which steps started; a
    // success yields number * 10.
    const auto step = [&](int number) -> ErrorOr<int> {
        ran.push_back(number);
        if (number == failing)
            return Error::refusal("step " + std::to_string(number) + " failed");
        return number * 10;
    };
    // Each QM_TRY form returns the step's error from run_steps at once; QM_TRY drops step 2's
    // value.
    QM_TRY_ASSIGN(const int first, step(1));
    QM_TRY(step(2));
    QM_TRY_ASSIGN(const int third, step(3));
    // With no failure this is 10 + 30 = 40; step 2's 20 is not counted.
    return first + third;
}

TEST(ErrorTest, TryStepsStopAtTheFirstFailureAndPassItUp) {
    // failing 0 matches no step, so all three steps succeed.
    for (int failing = 0; failing <= 3; ++failing) {
        std::vector<int> ran;
        const ErrorOr<int> result = run_steps(failing, ran);
        if (failing == 0) {
            ASSERT_TRUE(result.is_ok());
            EXPECT_EQ(result.value(), 40);
            EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
        } else {
            ASSERT_TRUE(result.is_error()) << failing;
            EXPECT_EQ(result.error().message(), "step " + std::to_string(failing) + " failed");
            // The failing step runs too, so failing = 2 leaves ran = {1, 2}.
            EXPECT_EQ(ran.size(), static_cast<std::size_t>(failing));
        }
    }
}

TEST(ErrorDeathTest, AResultMisusedEndsTheProgram) {
    // The threadsafe style re-runs the test binary for each death check instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each misuse must end the process with a message containing the given text.
    EXPECT_DEATH((void)ErrorOr<int>(Error::refusal("no")).value(), "the value of a result");
    EXPECT_DEATH((void)ErrorOr<std::string>(std::string("yes")).error(), "the error of a result");
    EXPECT_DEATH((void)ErrorOr<void>().release_error(), "the error of a result");
}

} // namespace
} // namespace quillmarsh
