#pragma once
// The documents whose server could not be reached in this run (a time-out or a connection
// failure), by URL. Once a cached copy stood in for one, later fetches of that URL in the
// run take the copy at once: a dead server is waited for once per run, not once per fetch.
#include <string_view>

namespace qls::download {

void remember_unreachable(std::string_view url);
bool is_remembered_unreachable(std::string_view url);

}  // namespace qls::download
