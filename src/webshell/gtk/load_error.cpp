#include "webshell/gtk/load_error.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>
#include <optional>

namespace webshell::gtk {
namespace {

// The status numbers pages know.
enum WebErrorStatus : int {
  kUnknown = 0,
  kCertificateCommonNameIsIncorrect = 1,
  kCertificateExpired = 2,
  kClientCertificateContainsErrors = 3,
  kCertificateRevoked = 4,
  kCertificateIsInvalid = 5,
  kServerUnreachable = 6,
  kTimeout = 7,
  kErrorHttpInvalidServerResponse = 8,
  kConnectionAborted = 9,
  kConnectionReset = 10,
  kDisconnected = 11,
  kCannotConnect = 12,
  kHostNameNotResolved = 13,
  kOperationCanceled = 14,
  kRedirectFailed = 15,
  kUnexpectedError = 16,
  kValidAuthenticationCredentialsRequired = 17,
  kValidProxyAuthenticationRequired = 18,
};

// Which error domain an entry is about; the quarks are looked up when a failure comes. The
// codes of `http_answer` are the HTTP statuses of answers that fail a navigation.
enum class Domain { webkit_network, webkit_policy, resolver, io, tls, soup_session, http_answer };

struct Mapping {
  Domain domain;
  int code;
  int status;
};

// The one table of engine errors and failing answers to status numbers. An error or answer it
// does not list is unknown (0).
constexpr std::array kMappings = {
    Mapping{Domain::webkit_network, WEBKIT_NETWORK_ERROR_CANCELLED, kOperationCanceled},
    Mapping{Domain::webkit_network, WEBKIT_NETWORK_ERROR_TRANSPORT, kDisconnected},
    Mapping{Domain::webkit_network, WEBKIT_NETWORK_ERROR_FAILED, kUnexpectedError},
    // A navigation replaced by another (or by a download) is a cancelled load for the page.
    Mapping{Domain::webkit_policy, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
            kOperationCanceled},
    Mapping{Domain::webkit_policy, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, kCannotConnect},
    Mapping{Domain::webkit_policy, WEBKIT_POLICY_ERROR_FAILED, kUnexpectedError},
    Mapping{Domain::resolver, G_RESOLVER_ERROR_NOT_FOUND, kHostNameNotResolved},
    Mapping{Domain::resolver, G_RESOLVER_ERROR_TEMPORARY_FAILURE, kHostNameNotResolved},
    Mapping{Domain::resolver, G_RESOLVER_ERROR_INTERNAL, kUnexpectedError},
    Mapping{Domain::io, G_IO_ERROR_CONNECTION_REFUSED, kCannotConnect},
    Mapping{Domain::io, G_IO_ERROR_TIMED_OUT, kTimeout},
    Mapping{Domain::io, G_IO_ERROR_HOST_NOT_FOUND, kHostNameNotResolved},
    Mapping{Domain::io, G_IO_ERROR_HOST_UNREACHABLE, kServerUnreachable},
    Mapping{Domain::io, G_IO_ERROR_NETWORK_UNREACHABLE, kServerUnreachable},
    Mapping{Domain::io, G_IO_ERROR_CONNECTION_CLOSED, kConnectionAborted},
    Mapping{Domain::io, G_IO_ERROR_BROKEN_PIPE, kConnectionReset},
    Mapping{Domain::io, G_IO_ERROR_NOT_CONNECTED, kDisconnected},
    Mapping{Domain::io, G_IO_ERROR_PROXY_FAILED, kCannotConnect},
    Mapping{Domain::io, G_IO_ERROR_CANCELLED, kOperationCanceled},
    Mapping{Domain::tls, G_TLS_ERROR_BAD_CERTIFICATE, kCertificateIsInvalid},
    Mapping{Domain::tls, G_TLS_ERROR_CERTIFICATE_REQUIRED, kClientCertificateContainsErrors},
    Mapping{Domain::tls, G_TLS_ERROR_EOF, kConnectionAborted},
    Mapping{Domain::tls, G_TLS_ERROR_HANDSHAKE, kCannotConnect},
    Mapping{Domain::tls, G_TLS_ERROR_NOT_TLS, kErrorHttpInvalidServerResponse},
    Mapping{Domain::soup_session, SOUP_SESSION_ERROR_PARSING, kErrorHttpInvalidServerResponse},
    Mapping{Domain::soup_session, SOUP_SESSION_ERROR_ENCODING, kErrorHttpInvalidServerResponse},
    Mapping{Domain::soup_session, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, kRedirectFailed},
    Mapping{Domain::soup_session, SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION, kRedirectFailed},
    Mapping{Domain::soup_session, SOUP_SESSION_ERROR_REDIRECT_BAD_URI, kRedirectFailed},
    Mapping{Domain::http_answer, SOUP_STATUS_UNAUTHORIZED, kValidAuthenticationCredentialsRequired},
    Mapping{Domain::http_answer, SOUP_STATUS_PROXY_AUTHENTICATION_REQUIRED,
            kValidProxyAuthenticationRequired},
};

// The lowest HTTP status that makes an answer a failed navigation.
constexpr unsigned kFirstFailingAnswer = 400;

int status_in_table(Domain domain, int code) {
  for (const auto& mapping : kMappings) {
    if (mapping.domain == domain && mapping.code == code) return mapping.status;
  }
  return kUnknown;
}

GQuark quark_of(Domain domain) {
  switch (domain) {
    case Domain::webkit_network:
      return WEBKIT_NETWORK_ERROR;
    case Domain::webkit_policy:
      return WEBKIT_POLICY_ERROR;
    case Domain::resolver:
      return G_RESOLVER_ERROR;
    case Domain::io:
      return G_IO_ERROR;
    case Domain::tls:
      return G_TLS_ERROR;
    case Domain::soup_session:
      return SOUP_SESSION_ERROR;
    case Domain::http_answer:
      break;  // not an error domain: no GError carries it
  }
  return 0;
}

}  // namespace

int web_error_status(const GError* error) {
  if (!error) return kUnknown;
  for (const auto& mapping : kMappings) {
    const GQuark quark = quark_of(mapping.domain);
    if (quark != 0 && error->domain == quark && error->code == mapping.code) return mapping.status;
  }
  return kUnknown;
}

std::optional<int> web_error_status_of_answer(unsigned http_status) {
  if (http_status < kFirstFailingAnswer) return std::nullopt;
  return status_in_table(Domain::http_answer, static_cast<int>(http_status));
}

int web_error_status(GTlsCertificateFlags errors) {
  // The most specific flag wins; anything else about the certificate makes it invalid.
  if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) return kCertificateCommonNameIsIncorrect;
  if (errors & G_TLS_CERTIFICATE_EXPIRED) return kCertificateExpired;
  if (errors & G_TLS_CERTIFICATE_REVOKED) return kCertificateRevoked;
  return kCertificateIsInvalid;
}

}  // namespace webshell::gtk
