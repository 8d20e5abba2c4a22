#pragma once
// The entries that name one account carry its UUID (hyphenated, lower case) and its username
// as machine arguments, in that order.
#include <string_view>

#include "msa/account.hpp"
#include "output/output.hpp"

namespace qls::auth {

inline output::Log account_entry(output::Output& out, std::string_view code, const msa::Account& account) {
    output::Log log = out.log(code);
    log.arg(account.uuid.hyphenated()).arg(account.username);
    return log;
}

}  // namespace qls::auth
