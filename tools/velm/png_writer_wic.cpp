// The PNG writer over the Windows Imaging Component, which every Windows has, so velm.exe needs
// no library of its own for PNG. The encoder writes through a small stream over the caller's
// FILE, a piece of rows at a time as they come, so the picture is never in memory whole. The
// pieces are drawn on every core, but WIC compresses them on one.
#include "tools/velm/png_writer.h"

#include <new>

#include <windows.h>

#include <wincodec.h>

namespace {

// The one COM object velm makes itself: WIC writes to a stream, and the output is a FILE opened
// by the caller. Its storage belongs to the writer's record, which outlives the encoder, so the
// reference count only answers the calls.
struct FileStream : IStream {
    std::FILE* file = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Read(void* bytes, ULONG count, ULONG* done) override {
        (void)bytes, (void)count;
        if (done != nullptr) {
            *done = 0;
        }
        return STG_E_ACCESSDENIED; // the output is opened for writing only
    }
    HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG count, ULONG* done) override {
        const std::size_t written = std::fwrite(bytes, 1, count, file);
        if (done != nullptr) {
            *done = static_cast<ULONG>(written);
        }
        return written == count ? S_OK : STG_E_CANTSAVE;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* position) override {
        const int whence = origin == STREAM_SEEK_SET   ? SEEK_SET
                           : origin == STREAM_SEEK_CUR ? SEEK_CUR
                                                       : SEEK_END;
        if (_fseeki64(file, move.QuadPart, whence) != 0) {
            return STG_E_INVALIDFUNCTION;
        }
        if (position != nullptr) {
            position->QuadPart = static_cast<ULONGLONG>(_ftelli64(file));
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override {
        (void)flags; // never a name to give
        const __int64 here = _ftelli64(file);
        if (here < 0 || _fseeki64(file, 0, SEEK_END) != 0) {
            return STG_E_INVALIDFUNCTION;
        }
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = static_cast<ULONGLONG>(_ftelli64(file));
        stat->grfMode = STGM_WRITE;
        return _fseeki64(file, here, SEEK_SET) == 0 ? S_OK : STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override {
        (void)flags;
        return std::fflush(file) == 0 ? S_OK : STG_E_CANTSAVE;
    }

    // What a plain output file cannot do.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        (void)size;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        (void)to, (void)count, (void)read, (void)written;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                         DWORD type) override {
        (void)offset, (void)count, (void)type;
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                           DWORD type) override {
        (void)offset, (void)count, (void)type;
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        *copy = nullptr;
        return E_NOTIMPL;
    }
};

struct WicPng {
    FileStream stream;
    bool comStarted = false; // this writer's CoInitializeEx is to be balanced
    IWICImagingFactory* factory = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    UINT width = 0;
};

WicPng* wicOf(PngWriter& writer) {
    return static_cast<WicPng*>(writer.png);
}

// Factory, encoder and one frame of 8-bit grey; false when WIC cannot give exactly that format.
bool startEncoder(WicPng& wic, std::uint32_t width, std::uint32_t height) {
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&wic.factory))) ||
        FAILED(wic.factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &wic.encoder)) ||
        FAILED(wic.encoder->Initialize(&wic.stream, WICBitmapEncoderNoCache)) ||
        FAILED(wic.encoder->CreateNewFrame(&wic.frame, nullptr)) ||
        FAILED(wic.frame->Initialize(nullptr)) || FAILED(wic.frame->SetSize(width, height))) {
        return false;
    }
    // The encoder answers with the nearest format it has; anything else would change the pixels.
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppGray;
    return SUCCEEDED(wic.frame->SetPixelFormat(&format)) &&
           IsEqualGUID(format, GUID_WICPixelFormat8bppGray);
}

template <typename Object> void releaseObject(Object*& object) {
    Object* const held = object;
    object = nullptr;
    if (held != nullptr) {
        held->Release();
    }
}

} // namespace

bool beginPng(PngWriter& writer, std::FILE* stream, std::uint32_t width, std::uint32_t height) {
    writer = PngWriter{};
    auto* const wic = new (std::nothrow) WicPng{};
    if (wic == nullptr) {
        return false;
    }
    writer.png = wic;
    wic->stream.file = stream;
    wic->width = width;
    // S_FALSE (already started on this thread) is to be balanced too; another thread model
    // already in place serves as well.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    wic->comStarted = SUCCEEDED(started);
    if (FAILED(started) && started != RPC_E_CHANGED_MODE) {
        return false;
    }
    return startEncoder(*wic, width, height);
}

// WIC compresses the rows itself, in order, on the thread that began the picture.
bool packPngPiece(const std::uint8_t* above, const std::uint8_t* rows, std::uint32_t count,
                  std::uint32_t width, PngPiece& piece) {
    (void)above;
    piece.bytes.assign(rows, rows + std::size_t{width} * count);
    piece.rows = count;
    return true;
}

bool writePngPiece(PngWriter& writer, const PngPiece& piece) {
    WicPng* const wic = wicOf(writer);
    // WritePixels only reads the buffer, though it is declared to take it writable.
    return SUCCEEDED(
        wic->frame->WritePixels(piece.rows, wic->width, static_cast<UINT>(piece.bytes.size()),
                                const_cast<BYTE*>(static_cast<const BYTE*>(piece.bytes.data()))));
}

bool endPng(PngWriter& writer) {
    WicPng* const wic = wicOf(writer);
    return SUCCEEDED(wic->frame->Commit()) && SUCCEEDED(wic->encoder->Commit());
}

void releasePng(PngWriter& writer) {
    WicPng* const wic = wicOf(writer);
    writer.png = nullptr;
    if (wic == nullptr) {
        return;
    }
    releaseObject(wic->frame);
    releaseObject(wic->encoder);
    releaseObject(wic->factory);
    if (wic->comStarted) {
        CoUninitialize();
    }
    delete wic;
}
