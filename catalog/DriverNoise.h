#pragma once

namespace velmora {

// Qt's PostgreSQL driver warns on standard error for every prepared statement it cannot
// free once the server has gone, about twenty lines after one lost connection, while the
// program's own message already says what happened. Installs a message handler that
// drops those warnings and passes every other message to the handler installed before.
void quietDriverNoise();

} // namespace velmora
