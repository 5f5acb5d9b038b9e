// Drawing: device contexts over 32-bit bitmaps (the screen's framebuffer, memory DCs, compatible
// bitmaps and DIB sections with readable bits), pens, brushes, fonts, text, lines and shapes,
// block transfers (BitBlt, StretchBlt, TransparentImage, AlphaBlend), gradients, clipping, pixels,
// system colours, and bitmaps from resource libraries and .bmp files.
//
// Pixels are 32 bits, bytes blue, green, red and a fourth byte, rows from the top, as a 32-bit
// top-down DIB holds them. Drawing operations leave the fourth byte undefined (fills and blits of
// colours write 0); only bits a program writes itself carry meaning there (AlphaBlend with
// AC_SRC_ALPHA reads it). Shapes and lines are drawn without anti-aliasing, as the handheld did;
// text is smoothed.
//
// Colours are COLORREF values: red in the lowest byte (RGB(r, g, b)).
//
// Every object is owned by the process that made it; all calls may come from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/draw/screen.h"

// ---- handles ---------------------------------------------------------------------------------
// Every GDI object handle converts to HGDIOBJ, so SelectObject and DeleteObject take them all;
// converting back needs a cast, as on the handheld: (HBITMAP)SelectObject(dc, other).
struct HGDIOBJ__ {};
struct HBITMAP__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HPEN__ : HGDIOBJ__ {};
typedef HPEN__* HPEN;
struct HFONT__ : HGDIOBJ__ {};
typedef HFONT__* HFONT;
struct HRGN__ : HGDIOBJ__ {};
typedef HRGN__* HRGN;

typedef DWORD COLORREF;
typedef DWORD* LPCOLORREF;
typedef int* LPINT;
typedef const int* LPCINT;
typedef void* PVOID;

#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r)) | (((WORD)((BYTE)(g))) << 8) | (((DWORD)((BYTE)(b))) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFF

// ---- structures ------------------------------------------------------------------------------
typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
  LONG lfHeight;  // below 0: the character height in pixels; above 0: the cell height
  LONG lfWidth;
  LONG lfEscapement;  // tenths of a degree, counter-clockwise
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;
typedef LPLOGFONTW LPLOGFONT;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
typedef LPTEXTMETRICW LPTEXTMETRIC;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  LONG lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;  // the colour channel in the high byte
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX, *LPTRIVERTEX;
typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT, *LPGRADIENT_RECT;
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002

// ---- constants -------------------------------------------------------------------------------
// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

// GetObject kinds for GetCurrentObject.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5

// Brush styles (LOGBRUSH).
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Text alignment (SetTextAlign).
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define GDI_ERROR 0xFFFFFFFFL

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// DrawText formats. The suite also passes bit 18 (0x40000) for a shortening it does itself;
// DrawText ignores that bit.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_END_ELLIPSIS 0x00008000

// Font weights and qualities.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_CHARSET 1

// Raster operations (BitBlt, StretchBlt): every ternary operation of source, destination and
// the DC's brush is carried out; these are the named ones.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// StretchBlt modes: BLACKONWHITE, WHITEONBLACK and COLORONCOLOR take the nearest source pixel;
// HALFTONE averages the source pixels a destination pixel covers.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Region kinds returned by the clipping calls.
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// GetDeviceCaps indexes beyond those of the screen header.
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define NUMCOLORS 24
#define RASTERCAPS 38
#define SHADEBLENDCAPS 120
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002
#define SB_GRAD_RECT 0x00000010

// System colours (GetSysColor, GetSysColorBrush). The handheld's flag bit 0x40000000 may be
// given with the index.
#define SYS_COLOR_INDEX_FLAG 0x40000000
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_STATIC 25
#define COLOR_STATICTEXT 26
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT

// LoadImage.
#define IMAGE_BITMAP 0
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_CREATEDIBSECTION 0x2000

// ---- device contexts -------------------------------------------------------------------------
// A memory DC starts with a 1 x 1 bitmap, a black pen, a white brush, the system font, black
// text on an opaque white background. With a null reference it takes the screen's resolution.
HDC CreateCompatibleDC(HDC hdc);
// Memory DCs only; the screen's and windows' DCs go back with ReleaseDC.
BOOL DeleteDC(HDC hdc);

// ---- bitmaps ---------------------------------------------------------------------------------
// 32-bit bitmaps; a width or height of 0 gives a 1 x 1 bitmap. The pixels start black.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// 1 or 32 bits per pixel, one plane; rows of bits are aligned to 2 bytes. Null bits: black.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// A DIB section of 1, 4, 8, 16, 24 or 32 bits per pixel (BI_RGB, or BI_BITFIELDS for 16 and
// 32), top-down for a negative height. *ppvBits receives the bits, which the program may read
// and write at any time between drawing calls. The section handle must be null.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);

// ---- objects ---------------------------------------------------------------------------------
// BITMAP for bitmaps, LOGFONTW for fonts, LOGPEN for pens, LOGBRUSH for brushes. With a null
// buffer the size needed; 0 for an unknown handle or a buffer too small.
int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
// Returns the object it replaces; for a region the kind of the new clipping region. A bitmap
// can be selected into one memory DC at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// A bitmap selected into a DC cannot be deleted (FALSE); a pen, brush or font that is still
// selected is released when the DC lets go of it. Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ ho);
HGDIOBJ GetStockObject(int i);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH GetSysColorBrush(int nIndex);
DWORD GetSysColor(int nIndex);

// ---- fonts and text --------------------------------------------------------------------------
// Fonts are found by face name among the fonts added with AddFontResourceW first and then among
// the host's fonts; "Tahoma", the handheld's face, is served by DejaVu Sans. A weight of 600 or
// more asks for bold, which is made from the regular face when the family has none; likewise
// italic.
HFONT CreateFontIndirectW(const LOGFONTW* lplf);
// Adds the font file at a device path for this program; returns the number of fonts added (0 on
// failure). RemoveFontResourceW drops it again (fonts already made from it keep working).
int AddFontResourceW(LPCWSTR lpFileName);
BOOL RemoveFontResourceW(LPCWSTR lpFileName);

COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx);
// Returns the height of the text (with DT_SINGLELINE and DT_VCENTER or DT_BOTTOM, the distance
// from the rectangle's top to the bottom of the text); 0 on failure. A count of -1 means up to
// the terminator. With DT_CALCRECT nothing is drawn: the rectangle's right and bottom are set to
// enclose the text (its left and top stay).
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                           LPINT lpnDx, LPSIZE lpSize);
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);

// ---- lines and shapes ------------------------------------------------------------------------
// A line leaves out its last point; shapes are filled with the brush and outlined with the pen.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// The right and bottom edges are left out. 0 on failure.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
// A dotted frame that inverts what it covers, so drawing it twice removes it.
BOOL DrawFocusRect(HDC hDC, const RECT* lprc);

// ---- pixels and block transfers --------------------------------------------------------------
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
// Negative widths or heights mirror: a span of -n pixels from x covers x - n + 1 ... x.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop);
// Copies (stretching when the sizes differ) all but the pixels of the transparent colour. The
// source is a DC or a bitmap handle.
BOOL TransparentImage(HDC hdcDest, LONG dstX, LONG dstY, LONG dstCx, LONG dstCy, HANDLE hSrc,
                      LONG srcX, LONG srcY, LONG srcCx, LONG srcCy, COLORREF transparentColor);
BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                    int ySrc, int wSrc, int hSrc, UINT crTransparent);
// Blends the source over the destination. Without AC_SRC_ALPHA each channel becomes
// (s * a + d * (255 - a)) / 255 rounded to the nearest (a the constant alpha): with
// t = s * a + d * (255 - a) + 128, the result is (t + (t >> 8)) >> 8, the same rule by which the
// suite mixes its own images. With AC_SRC_ALPHA the source is premultiplied: with
// m(x, y) = that rounding of x * y / 255, s' = m(s, a) and A = m(source alpha, a), each channel
// (the fourth byte included) becomes min(255, s' + m(d, 255 - A)).
BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);
// GRADIENT_FILL_RECT_H and _V. Along the n pixels of the gradient pixel i takes, per channel,
// c1 + (c2 - c1) * i / n in 16 bits (integer division), whose high byte is the colour.
BOOL GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                  ULONG ulMode);

// ---- clipping --------------------------------------------------------------------------------
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateRectRgnIndirect(const RECT* lprect);
// A copy of the region becomes the clipping region; a null region removes clipping.
int SelectClipRgn(HDC hdc, HRGN hrgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, LPRECT lprect);

// ---- bitmaps from resource libraries and files -----------------------------------------------
// A bitmap item of a resource library (RT_BITMAP) as a 32-bit DIB section.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// IMAGE_BITMAP only: from a library by number, or with LR_LOADFROMFILE from a .bmp file at a
// device path. A size other than 0 stretches the bitmap to it.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// A .bmp file at a device path as a 32-bit DIB section; null when it cannot be read.
HBITMAP SHLoadDIBitmap(LPCWSTR szFileName);

// The suite calls these by their generic names.
#define GetObject GetObjectW
#define CreateFontIndirect CreateFontIndirectW
#define AddFontResource AddFontResourceW
#define RemoveFontResource RemoveFontResourceW
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define DrawText DrawTextW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentExPoint GetTextExtentExPointW
#define GetTextMetrics GetTextMetricsW
#define LoadBitmap LoadBitmapW
#define LoadImage LoadImageW
