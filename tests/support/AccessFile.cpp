#include "support/AccessFile.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

const QString kShared = QStringLiteral(SHARED_DIR "/fixtures/access/DateTestDatabase.mdb");

QByteArray sharedBytes() {
    QFile file(kShared);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kShared.toStdString();
    return file.readAll();
}

QString written(const QString& directory, const QString& name, const QByteArray& bytes) {
    const QString path = directory + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

}  // namespace

QString AccessFile::copy(const QString& directory, const QString& name) {
    return written(directory, name, sharedBytes());
}

QString AccessFile::copyReplacing(const QString& directory, const QString& name,
                                  const std::vector<std::pair<QByteArray, QByteArray>>& texts) {
    QByteArray bytes = sharedBytes();
    for (const auto& [text, replacement] : texts) {
        EXPECT_EQ(text.size(), replacement.size()) << text.toStdString();
        EXPECT_TRUE(bytes.contains(text)) << text.toStdString();
        bytes.replace(text, replacement);
    }
    return written(directory, name, bytes);
}
