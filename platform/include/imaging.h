// Imaging: decoding pictures (PNG, JPEG) and drawing them onto device contexts.
#pragma once

#include "objbase.h"
#include "windef.h"
#include "winerror.h"

// {327ABDA8-072B-11D3-9D7B-0000F81EF32E}
DEFINE_GUID(CLSID_ImagingFactory, 0x327ABDA8, 0x072B, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
// {327ABDA7-072B-11D3-9D7B-0000F81EF32E}
DEFINE_GUID(IID_IImagingFactory, 0x327ABDA7, 0x072B, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
// {327ABDA9-072B-11D3-9D7B-0000F81EF32E}
DEFINE_GUID(IID_IImage, 0x327ABDA9, 0x072B, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);

// Raw data formats reported in ImageInfo::RawDataFormat.
// {B96B3CAE-0728-11D3-9D7B-0000F81EF32E}
DEFINE_GUID(ImageFormatJPEG, 0xB96B3CAE, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
// {B96B3CAF-0728-11D3-9D7B-0000F81EF32E}
DEFINE_GUID(ImageFormatPNG, 0xB96B3CAF, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);

typedef UINT PixelFormat;

#define PixelFormatIndexed 0x00010000
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
#define PixelFormatPAlpha 0x00080000
#define PixelFormatExtended 0x00100000
#define PixelFormatCanonical 0x00200000
#define PixelFormatUndefined 0
#define PixelFormatDontCare 0

#define PixelFormat8bppIndexed (3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat16bppRGB565 (5 | (16 << 8) | PixelFormatGDI)
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
#define PixelFormat32bppARGB (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical)

#define GetPixelFormatSize(format) (((format) >> 8) & 0xFF)
#define IsAlphaPixelFormat(format) (((format)&PixelFormatAlpha) != 0)

// ImageInfo::Flags
enum ImageFlags {
    ImageFlagsNone = 0,
    ImageFlagsScalable = 0x0001,
    ImageFlagsHasAlpha = 0x0002,
    ImageFlagsHasTranslucent = 0x0004,
    ImageFlagsPartiallyScalable = 0x0008,
    ImageFlagsColorSpaceRGB = 0x0010,
    ImageFlagsColorSpaceGRAY = 0x0040,
    ImageFlagsHasRealDPI = 0x1000,
    ImageFlagsHasRealPixelSize = 0x2000,
    ImageFlagsReadOnly = 0x00010000,
};

// What the factory does with a buffer it was given once the image is released.
enum BufferDisposalFlag {
    BufferDisposalFlagNone = 0,
    BufferDisposalFlagGlobalFree = 1,
    BufferDisposalFlagCoTaskMemFree = 2,
    BufferDisposalFlagUnmapView = 3,
};

typedef struct ImageInfo {
    GUID RawDataFormat;
    ::PixelFormat PixelFormat;
    UINT Width;
    UINT Height;
    UINT TileWidth;
    UINT TileHeight;
    double Xdpi;
    double Ydpi;
    UINT Flags;
} ImageInfo;

interface IImage : public IUnknown {
    // Physical size in 0.01 mm.
    STDMETHOD(GetPhysicalDimension)(SIZE* size) PURE;
    STDMETHOD(GetImageInfo)(ImageInfo* info) PURE;
    // Draws the image (or the part srcRect names, in 0.01 mm from the top-left) resampled
    // into dstRect, composited with the image's alpha over the pixels already there.
    STDMETHOD(Draw)(HDC hdc, const RECT* dstRect, const RECT* srcRect) PURE;
    // A new image of the given size holding the picture resampled to it.
    STDMETHOD(GetThumbnail)(UINT thumbWidth, UINT thumbHeight, IImage** thumbImage) PURE;
};
PLAT_DECLARE_IID(IImage, IID_IImage);

interface IImagingFactory : public IUnknown {
    STDMETHOD(CreateImageFromStream)(IStream* stream, IImage** image) PURE;
    STDMETHOD(CreateImageFromBuffer)
    (const void* buffer, UINT size, BufferDisposalFlag disposalFlag, IImage** image) PURE;
};
PLAT_DECLARE_IID(IImagingFactory, IID_IImagingFactory);
