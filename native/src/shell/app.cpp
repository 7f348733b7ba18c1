// The application: its services, its windows, the setup hook and the main loop, and the
// builder that starts it.
#include "shell/application.h"

#include "app/startup.h"
#include "shell/bridge.h"
#include "shell/input_order.h"
#include "shell/scheme.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace quillmarsh::shell {

namespace {

// What the fatal failures of building and running the application say before their cause.
constexpr std::string_view kRunFailure = "Failed to run the application";

WebKitWebView* on_automation_create_web_view_cb(WebKitAutomationSession*, gpointer user_data) {
    const auto* app = static_cast<const App*>(user_data);
    const Window* main = app->window("main");
    return main != nullptr ? main->webview() : nullptr;
}

void on_automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session,
                              gpointer user_data) {
    const auto* app = static_cast<const App*>(user_data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->context().product_name.c_str());
    const auto& version = app->context().package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor),
                                        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view_cb),
                     user_data);
}

} // namespace

// ---- App ------------------------------------------------------------------------------------

App::App(AppContext context, std::vector<Service> services, SetupHook setup, RunOptions options)
    : m_context(std::move(context)), m_setup(std::move(setup)), m_options(options),
      m_secret(random_secret()), m_commands(AppHandle{[identifier = m_context.identifier] {
          return resolve_app_data_dir(identifier);
      }}) {
    for (auto& service : services) {
        auto name = service.name;
        m_services.insert_or_assign(std::move(name), std::move(service));
    }
}

App::~App() {
    m_windows.clear();
}

std::optional<std::filesystem::path> App::app_data_dir() const {
    return resolve_app_data_dir(m_context.identifier);
}

std::optional<std::filesystem::path> App::app_local_data_dir() const {
    return resolve_app_data_dir(m_context.identifier);
}

Window* App::window(std::string_view label) const {
    for (const auto& window : m_windows) {
        if (window->label() == label) {
            return window.get();
        }
    }
    return nullptr;
}

ErrorOr<void> App::run() {
    // Our own, ephemeral web context: the page keeps nothing in WebKit's storage (its data is in
    // the note store), and nothing is written under the user's folders in WebKit's name.
    m_web_context = adopt(webkit_web_context_new_ephemeral());
    register_app_scheme(m_web_context.get(), *this);
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_web_context.get(), TRUE);
        g_signal_connect(m_web_context.get(), "automation-started",
                         G_CALLBACK(on_automation_started_cb), this);
    }
    if (m_context.assets == nullptr) {
        return Error::refusal("the application has no embedded page");
    }

    for (const auto& definition : m_context.windows) {
        m_windows.push_back(std::make_unique<Window>(*this, definition));
        if (m_windows.back()->webview() == nullptr) {
            return Error::refusal("the window \"" + definition.label + "\" could not be created");
        }
    }
    // The loads start before the setup hook so that the web process starts up while the note
    // store opens. Nothing of the page can reach us before the hook has ended: WebKit launches
    // the process here, but every answer of it (scheme requests, bridge messages) arrives as an
    // event of the main loop, which runs only from gtk_main() on.
    for (const auto& window : m_windows) {
        window->load_start_page();
    }
    if (m_setup) {
        m_setup(*this);
    }
    if (!getenv("QM_NO_ROUTE"))
        route_input(*this);
    gtk_main();
    if (m_options.windows_gone) {
        m_options.windows_gone();
    }
    // The window has gone; what its page sent last is stored before the process ends, within a
    // bound: a call that holds the queue beyond it (a backup of a huge store, a database held
    // by another program) is given up, and so is what waits behind it.
    if (!m_command_queue.finish(kExitDrainLimit)) {
        std::fprintf(stderr, "%s could not store its last changes within %lld s; they are lost\n",
                     m_context.product_name.c_str(),
                     static_cast<long long>(kExitDrainLimit.count()));
    }
    return {};
}

// ---- Builder --------------------------------------------------------------------------------

Builder& Builder::service(Service service) {
    m_services.push_back(std::move(service));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Builder& Builder::options(RunOptions options) {
    m_options = options;
    return *this;
}

Error Builder::run(AppContext context, int argc, char** argv) {
    // The window's WM_CLASS (both parts) is the application identifier, which the desktop
    // entry names as its StartupWMClass, so desktop shells match the window with the entry.
    // The program name is set before GTK starts, which would take the file name otherwise; the
    // class only after, since starting GTK sets it to the program name with a capital letter.
    g_set_prgname(context.identifier.c_str());
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = gdk_get_display_arg_name();
        if (display == nullptr) {
            display = std::getenv("DISPLAY");
        }
        return Error::refusal(std::string("cannot open display ") +
                              (display != nullptr && display[0] != '\0' ? display : "(none set)"))
            .with_context(kRunFailure);
    }
    gdk_set_program_class(context.identifier.c_str());
    auto services = core_services();
    for (auto& service : m_services) {
        services.push_back(std::move(service));
    }
    // The application lives until the process ends; it is never torn down (see below).
    static std::unique_ptr<App> app;
    app = std::make_unique<App>(std::move(context), std::move(services), std::move(m_setup),
                                m_options);
    if (ErrorOr<void> ran = app->run(); ran.is_error()) {
        return ran.release_error().with_context(kRunFailure);
    }
    // The loop has ended: the window was closed. The note store and the web context are left
    // to the end of the process, as everything built at start-up is.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace quillmarsh::shell
