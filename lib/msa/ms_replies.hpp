/*
 * Pairs each plain reply struct with a json::Record specialization, whose member table ties a JSON
 * key to a field through a pointer to member. The structs hold data and no logic, so the table
 * alone tells the JSON code which keys to look for and where the values go. A new field therefore
 * needs both a struct member and a table entry.
 */
#pragma once
// The identity platform's JSON replies: the device code, a token, and the OAuth error reply
// that comes with status 400.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.hpp"

namespace qls::msa {

struct MsDeviceAuthSuccess {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::uint32_t expires_in = 0;  // kept; waiting has no deadline of its own
    std::uint32_t interval = 0;    // seconds before each poll
    std::string message;
};

struct MsTokenSuccess {
    std::string token_type;
    std::string scope;
    std::uint32_t expires_in = 0;
    std::string access_token;
    // Being std::optional here goes with json::optional in the table below: the other keys of this
    // reply are required, while this one may be absent.
    std::optional<std::string> id_token;
    std::string refresh_token;
};

struct MsAuthError {
    std::string error;
    std::string error_description;
    std::string trace_id;
    std::string correlation_id;
    std::optional<std::string> error_uri;
};

}  // namespace qls::msa

// The specializations stand outside qls::msa because a template can be specialized only in a
// namespace that encloses it, and qls::json is not within qls::msa.
template <>
struct qls::json::Record<qls::msa::MsDeviceAuthSuccess> {
    using T = qls::msa::MsDeviceAuthSuccess;
    static constexpr std::string_view name = "MsDeviceAuthSuccess";
    static constexpr auto members = std::make_tuple(
        json::required("device_code", &T::device_code), json::required("user_code", &T::user_code),
        json::required("verification_uri", &T::verification_uri), json::required("expires_in", &T::expires_in),
        json::required("interval", &T::interval), json::required("message", &T::message));
};

template <>
struct qls::json::Record<qls::msa::MsTokenSuccess> {
    using T = qls::msa::MsTokenSuccess;
    static constexpr std::string_view name = "MsTokenSuccess";
    static constexpr auto members = std::make_tuple(
        json::required("token_type", &T::token_type), json::required("scope", &T::scope),
        json::required("expires_in", &T::expires_in), json::required("access_token", &T::access_token),
        json::optional("id_token", &T::id_token), json::required("refresh_token", &T::refresh_token));
};

template <>
struct qls::json::Record<qls::msa::MsAuthError> {
    using T = qls::msa::MsAuthError;
    static constexpr std::string_view name = "MsAuthError";
    // trace_id and correlation_id are not among the standard OAuth error fields, yet they are
    // required here, so a bare OAuth error body does not read as this record.
    static constexpr auto members = std::make_tuple(
        json::required("error", &T::error), json::required("error_description", &T::error_description),
        json::required("trace_id", &T::trace_id), json::required("correlation_id", &T::correlation_id),
        json::optional("error_uri", &T::error_uri));
};
