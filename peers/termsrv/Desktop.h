#pragma once

#include <QImage>
#include <QString>

typedef struct rdp_freerdp_peer freerdp_peer;

namespace jem::termsrv {

// The picture the server shows: the application's name on a coloured background, so a
// screenshot tells which session it is.
QImage PaintDesktop(int width, int height, const QString& title, const QString& detail);
// Sends the picture as uncompressed surface bits, in strips the client's fragment size takes.
bool SendDesktop(freerdp_peer* peer, const QImage& picture);

} // namespace jem::termsrv
