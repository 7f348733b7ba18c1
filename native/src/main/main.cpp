// The program's entry and its composition root, the one place that sees both the shell and the
// note store: `run` describes the application to the shell (the file-system and dialog services
// and the setup hook, which makes the note store and hands it to the commands), has the
// built-in configuration built on a thread with an 8 MiB stack, and hands the main thread to the
// shell's run loop. Every fatal
// start-up failure writes its message to standard error and ends the process with exit code 101;
// closing the window ends it with 0. A start on a data folder that another process holds opens
// neither a window nor the store: it hands over to that process and ends with 0; when that
// process's window has gone already (it is storing what its page sent last), the start waits
// for it to end and then opens its own.
#include "app/app_context.h"
#include "app/command_line.h"
#include "app/instance_lock.h"
#include "app/startup.h"
#include "app/window_mark.h"
#include "database/database.h"
#include "shell/application.h"
#include "shell/single_instance.h"
#include "shell/webview_events.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmarsh {

namespace {

// Why the configuration is built on a thread of its own, with 8 MiB: the main thread's stack is
// whatever the process was started with (`ulimit -s`, which a user or a launcher may set low),
// while a thread of our own gets a stack of the size it asks for, the same on every start. The
// record is made by generated code (native/config/gen_config.py) that grows with the
// configuration; 8 MiB is far more than today's needs, so that a larger configuration never meets
// a limit that depends on how the program was started. Nothing else runs meanwhile.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// How long a start waits for an earlier process of its folder to end once that one's window
// has gone: its own bound for storing what its page sent last, and time to end.
constexpr std::chrono::milliseconds kFinishingHolderLimit =
    shell::kExitDrainLimit + std::chrono::seconds(10);

[[noreturn]] void fatal(const std::string& message) {
    std::cerr << message << std::endl;
    std::fflush(nullptr);
    std::_Exit(kFatalExitCode);
}

struct ContextJob {
    std::optional<ErrorOr<AppContext>> result;
};

void* build_context_thread(void* data) {
    static_cast<ContextJob*>(data)->result = build_app_context();
    return nullptr;
}

// Builds the configuration on its own thread with an 8 MiB stack and waits for it.
AppContext build_context_on_own_thread() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int rc = pthread_attr_setstacksize(&attributes, kContextThreadStack);
    ContextJob job;
    pthread_t thread{};
    if (rc == 0) {
        rc = pthread_create(&thread, &attributes, build_context_thread, &job);
    }
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        fatal("failed to create a thread with an 8 MiB stack: " + std::string(std::strerror(rc)));
    }
    pthread_join(thread, nullptr);
    if (job.result->is_error()) {
        std::cerr << job.result->error().message() << '\n';
        fatal("failed to create the application context");
    }
    return job.result->release_value();
}

class ShellSetupHost final : public SetupHost {
public:
    explicit ShellSetupHost(shell::App& app) : m_app(app) {}

    std::optional<std::filesystem::path> app_data_dir() override { return m_app.app_data_dir(); }
    void manage_database(Database database) override {
        m_app.commands().manage_database(std::move(database));
    }
    bool has_window(std::string_view label) override { return m_app.window(label) != nullptr; }
    HandlerInstallation install_webview_handlers(std::string_view label) override {
        return shell::install_webview_handlers(m_app, label);
    }

private:
    shell::App& m_app;
};

// Set before the run loop starts when the database could not be locked. Said once the store is
// open, on standard error and in the window: a store that cannot be opened either ends the
// start with its own message instead.
std::optional<std::string>& unguarded_start_warning() {
    static std::optional<std::string> warning;
    return warning;
}

void setup_app(shell::App& app) {
    ShellSetupHost host(app);
    if (ErrorOr<void> setup = run_setup_step(host); setup.is_error()) {
        fatal(setup.error().message());
    }
    shell::present_on_activation(app, "main");
    if (const auto& warning = unguarded_start_warning()) {
        std::cerr << *warning << std::endl;
        shell::warn_in_window(app, "main", *warning);
    }
}

} // namespace

[[noreturn]] void run(int argc, char** argv) {
    // --version and --help answer before GTK starts, so they need no display; so does a refusal.
    const char* const* arguments = argv;
    const CommandLine command_line = parse_command_line(
        std::span(arguments, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
    if (command_line.action == CommandLineAction::refuse) {
        std::cerr << refusal_text("quillmarsh", command_line.unknown_option);
        std::cerr.flush();
        std::_Exit(kUsageExitCode);
    }
    if (command_line.action != CommandLineAction::run) {
        std::cout << (command_line.action == CommandLineAction::print_version
                          ? version_text()
                          : help_text("quillmarsh"));
        std::cout.flush();
        std::_Exit(std::cout ? 0 : 1);
    }
    // Held while this process shows its window; later starts wait while it is not (the
    // program then only stores what its page sent last, and ends).
    std::optional<WindowMark> window_mark;
    shell::RunOptions options;
    options.automation = command_line.automation;
    options.windows_gone = [&window_mark] { window_mark.reset(); };
    shell::Builder builder;
    builder.service(shell::file_system_service())
        .service(shell::dialog_service())
        .setup(setup_app)
        .options(options);
    AppContext context = build_context_on_own_thread();
    // One process per database, decided before any window or the store exists. The locks are
    // kept until the process ends (`run` never returns). A folder that cannot be resolved is
    // left to the setup step, which fails on it.
    std::optional<InstanceLock> instance_lock;
    if (const auto data_dir = resolve_app_data_dir(context.identifier)) {
        InstanceLockAttempt attempt = InstanceLockAttempt::acquire(*data_dir);
        if (holder_is_finishing(attempt, *data_dir)) {
            std::cerr << finishing_holder_message(context.product_name, *data_dir) << std::endl;
            attempt = wait_for_finishing_holder(*data_dir, kFinishingHolderLimit);
        }
        switch (attempt.outcome) {
        case InstanceLockAttempt::Outcome::acquired:
            instance_lock = std::move(attempt.lock);
            window_mark = WindowMark::take(*data_dir);
            shell::answer_later_starts(context.identifier, *data_dir);
            break;
        case InstanceLockAttempt::Outcome::held:
            // The holder of the database answers for its own folder, which is this one unless a
            // link leads here from another folder; then the message names the database.
            shell::hand_over_to_running_instance(
                context, *data_dir,
                attempt.held_file == attempt.lock_file
                    ? already_running_message(context.product_name, *data_dir)
                    : database_in_use_message(context.product_name, attempt.held_file),
                command_line.automation, argc, argv);
            std::fflush(nullptr);
            std::_Exit(0);
        case InstanceLockAttempt::Outcome::failed:
            unguarded_start_warning() = unlocked_start_message(attempt);
            if (attempt.lock) {
                instance_lock = std::move(attempt.lock);
                window_mark = WindowMark::take(*data_dir);
                shell::answer_later_starts(context.identifier, *data_dir);
            }
            break;
        }
    }
    fatal(builder.run(std::move(context), argc, argv).message());
}

} // namespace quillmarsh

int main(int argc, char** argv) {
    quillmarsh::run(argc, argv);
}
