// The PNG back end of the Windows build: Windows Imaging Component. WIC decodes and
// encodes the image data; the facts of IHDR, PLTE, tRNS and pHYs, which its decoder does
// not give as stored (its metadata readers know neither tRNS nor pHYs, and its resolution
// has no unit for "unknown"), are read from the file's uncompressed chunks as the page's
// back end reads them (png_chunk_reader.hpp). Pixels are taken in the decoder's own format
// and turned into what png_codec.hpp asks for here, so that no colour conversion of WIC's
// can change them: palette files (and greyscale ones of up to 8 bits without tRNS) as
// their indices, everything else as RGBA of 8 bits a sample, not premultiplied, 16-bit
// samples by their high byte.
//
// The encoder writes what the layer decided: indexed files of 4 or 8 bits with exactly
// the PLTE given and no tRNS, RGB files of 8 bits a sample. It stores a resolution in
// pixels a metre only, so a pHYs of an unknown unit is written as its shape in metres:
// 2:1 as 5,669 and 2,835 a metre (144 and 72 dots an inch).
//
// COM is initialised for each call on the calling thread and released when it returns.
#include <initguid.h>  // the GUIDs of wincodec.h are defined in this unit
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <utility>

#include "png_chunk_reader.hpp"
#include "png_codec.hpp"

namespace korumi::picture {
namespace {

// COM for the calling thread while it lives. A thread where COM already runs in another
// mode keeps it, and WIC works there too.
class ComLibrary {
public:
    ComLibrary() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComLibrary(const ComLibrary&) = delete;
    ComLibrary& operator=(const ComLibrary&) = delete;
    ~ComLibrary() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// A COM interface pointer, released when it goes.
template <typename T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p_) p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // For the calls that hand out a new reference.
    T** out() {
        if (p_) std::exchange(p_, nullptr)->Release();
        return &p_;
    }
    void** out_void() { return reinterpret_cast<void**>(out()); }

private:
    T* p_ = nullptr;
};

// The memory of an HGLOBAL, locked while it lives.
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL global) : global_(global), data_(GlobalLock(global)) {}
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    ~LockedGlobal() {
        if (data_) GlobalUnlock(global_);
    }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(data_); }

private:
    HGLOBAL global_;
    void* data_;
};

std::string code_of(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string read_failure(const char* step, HRESULT hr) {
    return std::string("not a readable PNG file: Windows Imaging Component could not ") + step +
           " (" + code_of(hr) + ")";
}

std::string write_failure(const char* step, HRESULT hr) {
    return std::string("cannot write the PNG (") + step + "): Windows Imaging Component error " +
           code_of(hr);
}

HRESULT make_factory(Com<IWICImagingFactory>& factory) {
    return CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory, factory.out_void());
}

// ---- decoding

// The decoder's formats that are taken as they are: their bits a pixel, and how a
// pixel's bytes are laid out.
enum class Layout { indexed, grey, grey16, bgr, rgb, bgra, rgba, bgrx, rgb16, rgba16 };
struct Native {
    const GUID* format;
    unsigned bits;
    Layout layout;
};
const Native natives[] = {
    {&GUID_WICPixelFormat1bppIndexed, 1, Layout::indexed},
    {&GUID_WICPixelFormat2bppIndexed, 2, Layout::indexed},
    {&GUID_WICPixelFormat4bppIndexed, 4, Layout::indexed},
    {&GUID_WICPixelFormat8bppIndexed, 8, Layout::indexed},
    {&GUID_WICPixelFormatBlackWhite, 1, Layout::grey},
    {&GUID_WICPixelFormat2bppGray, 2, Layout::grey},
    {&GUID_WICPixelFormat4bppGray, 4, Layout::grey},
    {&GUID_WICPixelFormat8bppGray, 8, Layout::grey},
    {&GUID_WICPixelFormat16bppGray, 16, Layout::grey16},
    {&GUID_WICPixelFormat24bppBGR, 24, Layout::bgr},
    {&GUID_WICPixelFormat24bppRGB, 24, Layout::rgb},
    {&GUID_WICPixelFormat32bppBGRA, 32, Layout::bgra},
    {&GUID_WICPixelFormat32bppRGBA, 32, Layout::rgba},
    {&GUID_WICPixelFormat32bppBGR, 32, Layout::bgrx},
    {&GUID_WICPixelFormat48bppRGB, 48, Layout::rgb16},
    {&GUID_WICPixelFormat64bppRGBA, 64, Layout::rgba16},
};

const Native* native_of(const WICPixelFormatGUID& format) {
    for (const Native& n : natives)
        if (*n.format == format) return &n;
    return nullptr;
}

std::size_t row_bytes(std::uint32_t width, unsigned bits) {
    return (std::size_t{width} * bits + 7) / 8;
}

// Rows of 1, 2, 4 or 8 bits a pixel, most significant bits first, to one value a byte.
std::vector<std::uint8_t> unpacked(const std::vector<std::uint8_t>& packed, unsigned bits,
                                   std::uint32_t width, std::uint32_t height) {
    const std::size_t stride = row_bytes(width, bits);
    const unsigned mask = (1u << bits) - 1;
    std::vector<std::uint8_t> out(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = packed.data() + y * stride;
        std::uint8_t* line = out.data() + std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t{x} * bits;
            const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
            line[x] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
        }
    }
    return out;
}

HRESULT copy_pixels(IWICBitmapSource* source, std::uint32_t width, std::uint32_t height,
                    unsigned bits, std::vector<std::uint8_t>& pixels) {
    const std::size_t stride = row_bytes(width, bits);
    pixels.assign(stride * height, 0);
    if (stride > UINT_MAX || pixels.size() > UINT_MAX) return E_OUTOFMEMORY;
    return source->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(pixels.size()),
                              pixels.data());
}

// The pixels of a native layout as RGBA; `colours`: the palette of an indexed one
// (WICColor, 0xAARRGGBB).
std::vector<std::uint8_t> rgba_of(const std::vector<std::uint8_t>& pixels, const Native& native,
                                  std::uint32_t width, std::uint32_t height,
                                  const std::vector<WICColor>& colours) {
    const std::size_t count = std::size_t{width} * height;
    std::vector<std::uint8_t> rgba(count * 4);
    const auto put = [&](std::size_t i, unsigned r, unsigned g, unsigned b, unsigned a) {
        rgba[4 * i] = static_cast<std::uint8_t>(r);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(g);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(b);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(a);
    };
    if (native.layout == Layout::indexed || native.layout == Layout::grey) {
        const std::vector<std::uint8_t> values = unpacked(pixels, native.bits, width, height);
        const unsigned step = 255 / ((1u << native.bits) - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned v = values[i];
            if (native.layout == Layout::grey) {
                put(i, v * step, v * step, v * step, 255);
            } else {
                const WICColor c = v < colours.size() ? colours[v] : 0;
                put(i, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
            }
        }
        return rgba;
    }
    // Whole bytes a pixel from here on; 16-bit samples are little-endian words.
    const std::size_t size = native.bits / 8;
    const std::size_t stride = row_bytes(width, native.bits);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels.data() + y * stride + x * size;
            const std::size_t i = std::size_t{y} * width + x;
            switch (native.layout) {
                case Layout::grey16:
                    put(i, p[1], p[1], p[1], 255);
                    break;
                case Layout::bgr:
                    put(i, p[2], p[1], p[0], 255);
                    break;
                case Layout::rgb:
                    put(i, p[0], p[1], p[2], 255);
                    break;
                case Layout::bgra:
                    put(i, p[2], p[1], p[0], p[3]);
                    break;
                case Layout::rgba:
                    put(i, p[0], p[1], p[2], p[3]);
                    break;
                case Layout::bgrx:
                    put(i, p[2], p[1], p[0], 255);
                    break;
                case Layout::rgb16:
                    put(i, p[1], p[3], p[5], 255);
                    break;
                case Layout::rgba16:
                    put(i, p[1], p[3], p[5], p[7]);
                    break;
                case Layout::indexed:
                case Layout::grey:
                    break;
            }
        }
    }
    return rgba;
}

HRESULT palette_of(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                   std::vector<WICColor>& colours) {
    Com<IWICPalette> palette;
    HRESULT hr = factory->CreatePalette(palette.out());
    if (SUCCEEDED(hr)) hr = frame->CopyPalette(palette.get());
    UINT count = 0;
    if (SUCCEEDED(hr)) hr = palette->GetColorCount(&count);
    colours.assign(count, 0);
    if (SUCCEEDED(hr) && count > 0) hr = palette->GetColors(count, colours.data(), &count);
    return hr;
}

// A format the decoder gives that is none of the natives: converted to RGBA by WIC.
HRESULT converted_rgba(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                       std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rgba) {
    Com<IWICFormatConverter> converter;
    HRESULT hr = factory->CreateFormatConverter(converter.out());
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr)) hr = copy_pixels(converter.get(), width, height, 32, rgba);
    return hr;
}

std::string decode_pixels(const std::uint8_t* bytes, std::size_t size, PngPixels& out) {
    const PngChunks& c = out.chunks;
    const ComLibrary com;
    if (!com.usable()) return read_failure("start", com.result());
    Com<IWICImagingFactory> factory;
    if (HRESULT hr = make_factory(factory); FAILED(hr)) return read_failure("start", hr);
    Com<IWICStream> stream;
    HRESULT hr = factory->CreateStream(stream.out());
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
    if (FAILED(hr)) return read_failure("take the file", hr);
    Com<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out());
    if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
    Com<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.out());
    UINT width = 0, height = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    WICPixelFormatGUID format{};
    if (SUCCEEDED(hr)) hr = frame->GetPixelFormat(&format);
    if (FAILED(hr)) return read_failure("read the file", hr);
    if (width != c.width || height != c.height)
        return "not a readable PNG file: its decoder gave another size than its header";

    const Native* native = native_of(format);
    const bool as_stored =
        native && native->bits == c.bit_depth &&
        ((c.colour_type == png_palette && native->layout == Layout::indexed) ||
         (c.colour_type == png_grey && !c.has_trns && native->layout == Layout::grey));
    std::vector<std::uint8_t> pixels;
    if (!native) {
        if (hr = converted_rgba(factory.get(), frame.get(), width, height, out.rgba); FAILED(hr))
            return read_failure("convert the pixels", hr);
        return {};
    }
    if (hr = copy_pixels(frame.get(), width, height, native->bits, pixels); FAILED(hr))
        return read_failure("decode the pixels", hr);
    if (as_stored) {
        out.indices = unpacked(pixels, native->bits, width, height);
        return {};
    }
    std::vector<WICColor> colours;
    if (native->layout == Layout::indexed) {
        if (hr = palette_of(factory.get(), frame.get(), colours); FAILED(hr))
            return read_failure("read the palette", hr);
    }
    out.rgba = rgba_of(pixels, *native, width, height, colours);
    return {};
}

// ---- encoding

// A pHYs as WIC stores it, in dots an inch: a metre is 39.37 inches; the shape of an
// unknown unit is kept with 72 dots an inch down.
void resolution(const PngToWrite& picture, double& across, double& down) {
    if (picture.phys_unit == png_unit_metre) {
        across = picture.phys_x * 0.0254;
        down = picture.phys_y * 0.0254;
    } else {
        down = 72.0;
        across = picture.phys_y ? 72.0 * picture.phys_x / picture.phys_y : 72.0;
    }
}

HRESULT write_frame(IWICImagingFactory* factory, IWICBitmapEncoder* encoder,
                    const PngToWrite& picture, std::size_t stride, std::string& step) {
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    step = "frame";
    HRESULT hr = encoder->CreateNewFrame(frame.out(), options.out());
    if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
    if (SUCCEEDED(hr)) hr = frame->SetSize(picture.width, picture.height);
    if (FAILED(hr)) return hr;
    const bool palette = picture.colour_type == png_palette;
    const WICPixelFormatGUID wanted = !palette                 ? GUID_WICPixelFormat24bppBGR
                                      : picture.bit_depth == 4 ? GUID_WICPixelFormat4bppIndexed
                                                               : GUID_WICPixelFormat8bppIndexed;
    WICPixelFormatGUID format = wanted;
    step = "pixel format";
    if (hr = frame->SetPixelFormat(&format); FAILED(hr)) return hr;
    if (format != wanted) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (palette) {
        step = "palette";
        std::vector<WICColor> colours;
        for (const auto& e : picture.plte)
            colours.push_back(0xFF000000u | WICColor{e[0]} << 16 | WICColor{e[1]} << 8 | e[2]);
        Com<IWICPalette> table;
        hr = factory->CreatePalette(table.out());
        if (SUCCEEDED(hr))
            hr = table->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()));
        if (SUCCEEDED(hr)) hr = frame->SetPalette(table.get());
        if (FAILED(hr)) return hr;
    }
    if (picture.has_phys) {
        step = "pHYs";
        double across = 0, down = 0;
        resolution(picture, across, down);
        if (hr = frame->SetResolution(across, down); FAILED(hr)) return hr;
    }
    // WIC takes the rows to write as its own; its RGB is blue, green, red.
    std::vector<std::uint8_t> pixels = *picture.rows;
    if (!palette)
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) std::swap(pixels[i], pixels[i + 2]);
    step = "pixels";
    hr = frame->WritePixels(picture.height, static_cast<UINT>(stride),
                            static_cast<UINT>(pixels.size()), pixels.data());
    if (SUCCEEDED(hr)) hr = frame->Commit();
    return hr;
}

}  // namespace

struct PngDecoder::State {
    State(const std::uint8_t* b, std::size_t s) : bytes(b), size(s) {}
    const std::uint8_t* bytes;
    std::size_t size;
    PngChunks chunks;
    bool header_read = false;
};

const char* png_codec_name() {
    return "Windows Imaging Component";
}

PngDecoder::PngDecoder(const std::uint8_t* bytes, std::size_t size)
    : state_(std::make_unique<State>(bytes, size)) {}

PngDecoder::~PngDecoder() = default;

std::string PngDecoder::header(PngChunks& chunks) {
    State& s = *state_;
    s.header_read = false;
    std::string error = read_png_chunks(s.bytes, s.size, s.chunks);
    if (error.empty() && s.size > UINT_MAX) error = "not a readable PNG file: more than 4 GiB";
    chunks = s.chunks;
    s.header_read = error.empty();
    return error;
}

PngPixels PngDecoder::pixels() {
    State& s = *state_;
    PngPixels out;
    out.chunks = s.chunks;
    if (!s.header_read) {
        out.error = "not a readable PNG file: its header was not read";
        return out;
    }
    if (std::string e = decode_pixels(s.bytes, s.size, out); !e.empty()) {
        out.indices.clear();
        out.rgba.clear();
        out.error = std::move(e);
    }
    return out;
}

std::string encode_png(const PngToWrite& picture, std::vector<std::uint8_t>& png) {
    const std::size_t stride =
        row_bytes(picture.width, picture.bit_depth * (picture.colour_type == png_rgb ? 3 : 1));
    if (!picture.rows || picture.rows->size() != stride * picture.height)
        return "cannot write the PNG: the rows do not fill the picture";
    if (picture.rows->size() > UINT_MAX) return "cannot write the PNG: more than 4 GiB";
    const ComLibrary com;
    if (!com.usable()) return write_failure("start", com.result());
    Com<IWICImagingFactory> factory;
    if (HRESULT hr = make_factory(factory); FAILED(hr)) return write_failure("start", hr);
    Com<IStream> stream;
    if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out()); FAILED(hr))
        return write_failure("memory", hr);
    Com<IWICBitmapEncoder> encoder;
    HRESULT hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    if (FAILED(hr)) return write_failure("encoder", hr);
    std::string step;
    if (hr = write_frame(factory.get(), encoder.get(), picture, stride, step); FAILED(hr))
        return write_failure(step.c_str(), hr);
    if (hr = encoder->Commit(); FAILED(hr)) return write_failure("file", hr);
    STATSTG stat{};
    HGLOBAL global = nullptr;
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream.get(), &global);
    if (FAILED(hr)) return write_failure("memory", hr);
    const LockedGlobal memory(global);
    if (!memory.data()) return write_failure("memory", E_OUTOFMEMORY);
    png.assign(memory.data(), memory.data() + stat.cbSize.QuadPart);
    return {};
}

}  // namespace korumi::picture
