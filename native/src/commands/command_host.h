// What a transport (the web view's bridge, or the loopback test bridge) runs the page's calls
// against: the note store, once the setup step has handed it over, and the application handle.
#pragma once

#include "commands/dispatch.h"

#include <memory>
#include <string_view>

namespace quillmarsh {

class Database;

class CommandHost {
public:
    explicit CommandHost(AppHandle app);
    CommandHost(const CommandHost&) = delete;
    CommandHost& operator=(const CommandHost&) = delete;
    ~CommandHost();

    // Takes the note store that every data command receives as `db`, for the rest of the run.
    void manage_database(Database database);

    // Runs one call through the dispatcher. Answers false, without replying, when `name` is no
    // command; the transport then rejects the call with `command_not_found_message(name)`.
    bool call(std::string_view name, const CommandArgs& args, const ReplyChannel& reply);

private:
    std::unique_ptr<Database> m_database;
    CommandContext m_context;
};

} // namespace quillmarsh
