#pragma once

#include <QString>

// The failure of a scheduled backup by mail, where this machine sends mail: through the
// sendmail program (notice/sendmail in the tool's settings; /usr/sbin/sendmail by default), to
// notice/mail, or else to the user's own local mailbox, which the administrator's mail
// forwarding reaches.
namespace cli {

enum class MailResult { Sent, NoMailer, Failed };

// The reason goes to `why` when it is not sent.
MailResult mailFailure(const QString& subject, const QString& body, QString& why);

}  // namespace cli
