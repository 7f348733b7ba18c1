/*
 * Owns the note store and the context that every call hands to dispatch_command; the context's
 * store stays null until manage_database runs.
 */
#include "commands/command_host.h"

#include "database/database.h"

#include <utility>

namespace quillmarsh {

CommandHost::CommandHost(AppHandle app) : m_context{nullptr, std::move(app)} {}

CommandHost::~CommandHost() = default;

void CommandHost::manage_database(Database database) {
    m_database = std::make_unique<Database>(std::move(database));
    // The context points at the heap-held copy, so its address stays fixed while the host keeps
    // it.
    m_context.db = m_database.get();
}

bool CommandHost::call(std::string_view name, const CommandArgs& args, const ReplyChannel& reply) {
    return dispatch_command(name, args, m_context, reply);
}

} // namespace quillmarsh
