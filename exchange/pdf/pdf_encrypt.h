#pragma once

#include <QByteArray>
#include <string>

namespace tallivant {

// A PDF protected by a password with the standard security handler at its strongest (AES-256,
// revision 6, as every current viewer reads it): every string and stream is encrypted, and the file
// opens only with the password. The owner password is random and thrown away, so the permissions
// cannot be lifted; printing and copying stay allowed. `password` is UTF-8 (at most its first 127
// bytes count, as the format says). Throws std::runtime_error on a PDF it cannot read (not one the
// PDF writer made) or when the system's random generator fails.
QByteArray encryptPdf(const QByteArray& pdf, const std::string& password);

} // namespace tallivant
