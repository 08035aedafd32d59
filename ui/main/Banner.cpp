#include "ui/main/Banner.h"

#include <QDebug>
#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg's own error handler ends the process; this one jumps back to the decoder instead.
struct TJpegErrorManager {
    jpeg_error_mgr Manager;
    std::jmp_buf Escape;
    char Message[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
    errors->Manager.format_message(info, errors->Message);
    std::longjmp(errors->Escape, 1);
}

// Warnings are counted (num_warnings) and judged after decoding; nothing is printed.
void IgnoreMessage(j_common_ptr) {}

// Decodes into image, which the caller owns. No object with a destructor lives in this frame, so
// the jump from JumpOnError skips nothing that needs cleaning up besides libjpeg's own state.
bool Decode(const unsigned char* data, unsigned long size, QImage& image, char* message)
{
    jpeg_decompress_struct info;
    TJpegErrorManager errors;
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = JumpOnError;
    errors.Manager.output_message = IgnoreMessage;
    errors.Message[0] = '\0';
    if (setjmp(errors.Escape)) {
        jpeg_destroy_decompress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.Message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
    if (image.isNull()) {
        jpeg_destroy_decompress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "no memory for a picture of %ux%u",
                      info.output_width, info.output_height);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const long warnings = errors.Manager.num_warnings;
    jpeg_destroy_decompress(&info);
    if (warnings > 0) {
        std::snprintf(message, JMSG_LENGTH_MAX, "the file is damaged or cut short");
        return false;
    }
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    if (data.isEmpty()) {
        return QImage();
    }
    QImage image;
    char message[JMSG_LENGTH_MAX] = {};
    if (!Decode(reinterpret_cast<const unsigned char*>(data.constData()),
                static_cast<unsigned long>(data.size()), image, message)) {
        qWarning().noquote() << QStringLiteral("JPEG picture not decoded:")
                             << QString::fromLocal8Bit(message);
        return QImage();
    }
    return image;
}

// The resources live in a static library: registering them here links them into the program.
static void RegisterResources()
{
    Q_INIT_RESOURCE(resources);
}

QImage BannerPicture()
{
    RegisterResources();
    QFile file(QStringLiteral(":/banner.jpg"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("The banner picture is missing from the resources.");
        return QImage();
    }
    return DecodeJpeg(file.readAll());
}
