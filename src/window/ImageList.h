// The folder tree's node pictures (IilTree): a drive, a folder and an open
// folder, 16 by 16 pixels, under the image indices 1, 2 and 3. Not a widget.
#pragma once

#include <QIcon>
#include <QObject>
#include <array>

namespace window {

class ImageList : public QObject {
    Q_OBJECT
public:
    // The image indices of the three pictures; 0 stands for no picture.
    static constexpr int kNone = 0;
    static constexpr int kDrive = 1;
    static constexpr int kFolder = 2;
    static constexpr int kOpenFolder = 3;

    // The size every picture is given, in pixels.
    static constexpr int kPictureSize = 16;

    // Takes the desktop's own drive, folder and open-folder icons, each
    // replaced by a picture of the program's own when the desktop has none.
    // The object is named "IilTree".
    explicit ImageList(QObject* parent = nullptr);

    // Takes the pictures for indices 1 to 3 from `desktop`, replacing each
    // that has no 16 by 16 picture by the program's own.
    explicit ImageList(const std::array<QIcon, 3>& desktop, QObject* parent = nullptr);

    // The number of pictures (3).
    int count() const;

    // The picture of image index `index` (from 1); a null icon for any other
    // index.
    QIcon picture(int index) const;

    // True when picture `index` is the program's own rather than the
    // desktop's.
    bool isOwnPicture(int index) const;

    // The program's own picture for image index `index`, from its resources;
    // a null icon for an index outside 1 to 3.
    static QIcon OwnPicture(int index);

private:
    std::array<QIcon, 3> pictures_;
    std::array<bool, 3> own_{};
};

} // namespace window
