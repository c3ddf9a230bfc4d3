#pragma once

#include "dataaccess/port/Connection.h"

#include <memory>

namespace dataaccess {

// A connection through the Access driver. Its SQL parser cannot take a text literal holding a
// doubled quote ("where zjmc='O''Neil'" fails with "Couldn't parse SQL"), so a selection of the
// rows whose column equals such a literal reads the whole table and keeps those rows here: the
// ones whose column holds exactly the literal's text, compared as the driver compares (letter
// case counts, NULL equals nothing), in the order the table gives them. Every other statement
// goes to the driver as it is.
class AccessConnection : public Connection {
public:
    explicit AccessConnection(std::unique_ptr<Connection> driver);

    ResultSet query(const QString& sql, int timeoutSeconds) override;
    long long execute(const QString& sql, const std::vector<Value>& parameters,
                      int timeoutSeconds) override;
    QString identifierQuote() const override;
    QStringList messages() const override { return driver_->messages(); }
    void cancel() override { driver_->cancel(); }
    int percentDone() const override { return driver_->percentDone(); }
    long long bytesDone() const override { return driver_->bytesDone(); }

private:
    std::unique_ptr<Connection> driver_;
};

}  // namespace dataaccess
