#pragma once

#include <QByteArray>
#include <QString>

// A backup of this tool claims the name of its new card before it looks whether the name is
// free, and holds the claim until the card has that name: two backups in the same minute then
// never both find the name free, and the later one never appends a set to the earlier one's
// card. The claim is the lock (flock) of a hidden file beside the card, "." + the card's name +
// "~claim", removed when the claim ends; one that a killed run left is free to take, and the
// next backup of the database into that directory removes it.
namespace cli {

class CardNameClaim {
public:
    // Tries once, without waiting. Where no claim file can be made (a directory this machine
    // may not write, a server's own disk), there is nobody to claim against: held() is true.
    CardNameClaim(const QString& directory, const QString& cardName);
    ~CardNameClaim();
    CardNameClaim(const CardNameClaim&) = delete;
    CardNameClaim& operator=(const CardNameClaim&) = delete;

    // False: another backup is writing a card of that name there now.
    bool held() const { return held_; }

private:
    QByteArray path_;
    int fd_ = -1;
    bool held_ = false;
};

// Removes the claim files of the database's cards in the directory that nobody holds.
void removeStaleClaims(const QString& directory, const QString& database);

}  // namespace cli
