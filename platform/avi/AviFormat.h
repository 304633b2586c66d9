#pragma once
// Little-endian fields and chunk ids of the RIFF AVI format, shared by the reader and the writer.
#include <QtGlobal>

namespace platform::avi {

constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(uchar(s[0])) | quint32(uchar(s[1])) << 8 | quint32(uchar(s[2])) << 16 |
           quint32(uchar(s[3])) << 24;
}

inline constexpr quint32 fccRIFF = fourcc("RIFF");
inline constexpr quint32 fccAVI = fourcc("AVI ");
inline constexpr quint32 fccLIST = fourcc("LIST");
inline constexpr quint32 fccHdrl = fourcc("hdrl");
inline constexpr quint32 fccAvih = fourcc("avih");
inline constexpr quint32 fccStrl = fourcc("strl");
inline constexpr quint32 fccStrh = fourcc("strh");
inline constexpr quint32 fccStrf = fourcc("strf");
inline constexpr quint32 fccMovi = fourcc("movi");
inline constexpr quint32 fccRec = fourcc("rec ");
inline constexpr quint32 fccIdx1 = fourcc("idx1");
inline constexpr quint32 fccVids = fourcc("vids");
inline constexpr quint32 fcc00db = fourcc("00db");
inline constexpr quint32 fcc00dc = fourcc("00dc");
inline constexpr quint32 fcc00pc = fourcc("00pc");

inline constexpr quint32 biRgb = 0;
inline constexpr quint32 biRle8 = 1;

inline quint16 readU16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
inline quint32 readU32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
inline qint32 readI32(const uchar* p) { return qint32(readU32(p)); }

} // namespace platform::avi
