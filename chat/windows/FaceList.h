#pragma once
// The faces read from the face configuration: id, picture index, tip and picture file.

#include <QString>

#include <map>
#include <vector>

namespace parlone {

struct FaceItem {
    int id = -1;
    int index = -1;
    QString tip;
    QString file;
};

struct FaceList {
    int itemWidth = 0, itemHeight = 0, zoomWidth = 0, zoomHeight = 0, rows = 0, columns = 0;
    std::vector<FaceItem> faces;
    std::map<QString, FaceItem> byTip;  // a tip used twice names the later face

    const FaceItem* ById(int id) const;
    const FaceItem* ByIndex(int index) const;
    const FaceItem* ByTip(const QString& tip) const;
    void Clear();
};

// Fills the list from the configuration file; picture files are relative to `base` (with its "/").
bool ParseFaceConfig(const QString& path, const QString& base, FaceList& list);

}  // namespace parlone
