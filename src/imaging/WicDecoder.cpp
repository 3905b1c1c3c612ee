// Windows-specific implementation of the interface defined in WicDecoder.h, on Windows Imaging
// Component: a decoder made from a memory stream, its first frame converted to 32-bit BGRA.
#include "imaging/WicDecoder.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <new>

namespace zanvo {
namespace {

// Owns one COM interface pointer.
template <class T> class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (p_) p_->Release();
    }
    // A copy would hold the same pointer without an AddRef, and both destructors would then
    // release it.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // The COM call writes its new pointer straight into the member. A pointer already held would
    // be overwritten without a Release, so this is for an empty ComRef.
    T** put() { return &p_; }
    void** putVoid() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// COM for this thread for as long as the object lives. A thread that already runs COM in another
// apartment mode keeps it; WIC works in either.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        // S_FALSE, COM already running here in the same mode, counts as success and needs its own
        // CoUninitialize. RPC_E_CHANGED_MODE took no reference, so there is nothing to give back.
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

bool Decode(const void* data, std::size_t size, TPicture& picture) {
    // The stream takes its length as a DWORD: without this limit, 4 GiB + 10 bytes would be cast
    // to 10.
    if (size == 0 || size > MAXDWORD) return false;
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.putVoid())))
        return false;
    ComRef<IWICStream> stream;
    // The stream reads the caller's bytes in place, without a copy, so `data` has to stay valid
    // until Decode returns.
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                            static_cast<DWORD>(size))))
        return false;
    ComRef<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.put())))
        return false;
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container))) return false;
    // WIC picks a codec from the content and would open other formats too, so the container is
    // checked before a frame is read.
    if (!IsEqualGUID(container, GUID_ContainerFormatBmp) && !IsEqualGUID(container, GUID_ContainerFormatJpeg))
        return false;
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put()))) return false;
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height))) return false;
    if (width == 0 || height == 0 || width > kMaxPictureDimension || height > kMaxPictureDimension)
        return false;
    ComRef<IWICBitmapSource> bgra;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), bgra.put()))) return false;

    // Rows are packed without padding: a 3 x 2 picture has a stride of 12 and takes 24 bytes.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    const UINT stride = width * 4;
    if (FAILED(bgra->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data())))
        return false;
    // Reached only after every step has succeeded, so a failure leaves the picture as the caller
    // cleared it.
    picture.Width = width;
    picture.Height = height;
    picture.Pixels = std::move(pixels);
    return true;
}

} // namespace

bool DecodeWithWic(const void* data, std::size_t size, TPicture& picture) {
    picture.Clear();
    // Outlives the interface pointers, which are all released when Decode returns, before
    // CoUninitialize runs.
    ComScope com;
    if (!com.Usable()) return false;
    try {
        return Decode(data, size, picture);
    } catch (const std::bad_alloc&) {
        picture.Clear();
        return false;
    }
}

} // namespace zanvo
