#pragma once

#include "localdb/card/NewCard.h"

#include <QString>
#include <vector>

// What backups that died left in a card directory (hidden files of cards never finished), as
// list and status tell it: the next backup of the database there removes them.
namespace cli {

struct StaleParts : std::vector<localdb::card::newcard::StalePart> {
    qint64 bytes() const;
};

StaleParts findStaleParts(const QString& directory, const QString& database);

// "未完成的备份留下的隐藏文件：N 个，共 SIZE ……"
QString stalePartsLine(const StaleParts& parts);

}  // namespace cli
