// The file operations that are the same on every platform, written over the backend's own.
#include "platform/Platform.h"
#include "text/Buffers.h"

namespace zanvo::platform {

namespace {

// Routes whole-file reads, replacements and existence checks to an installed layer, or to the disk
// backend while the pointer is null. The overloads taking a byte buffer or a plain block of memory
// are adapters over the callback forms, so they follow the same route. The layer pointer is shared
// by the whole process, while the last error is kept per thread.
IFileLayer* fileLayer = nullptr;
thread_local FileError lastFileError = FileError::None;

} // namespace

FileError LastFileError() {
    return lastFileError;
}

void SetLastFileError(FileError error) {
    lastFileError = error;
}

// Null switches back to the disk. The layer isn't owned or deleted here, so it must outlive its
// use.
void SetFileLayer(IFileLayer* layer) {
    fileLayer = layer;
}

ReadStatus ReadWholeFile(const String& path, const ReadPlacer& place, std::size_t& got) {
    return fileLayer ? fileLayer->ReadWholeFile(path, place, got) : disk::ReadWholeFile(path, place, got);
}

bool ReplaceFileContent(const String& path, const ContentProducer& produce) {
    return fileLayer ? fileLayer->ReplaceFileContent(path, produce) : disk::ReplaceFileContent(path, produce);
}

bool FileExists(const String& path) {
    return fileLayer ? fileLayer->FileExists(path) : disk::FileExists(path);
}

namespace {

// A whole-file read through `read` (the layered one or the disk's) into `bytes`.
template <class Read> ReadStatus ReadIntoBytes(Read read, const String& path, Bytes& bytes) {
    bytes.clear();
    std::size_t got = 0;
    const ReadStatus status = read(
        path,
        [&bytes](std::size_t size, const char*, std::size_t) {
            ResizeForOverwrite(bytes, size);
            return ReadPlacement{bytes.data(), 0};
        },
        got);
    // Cuts the buffer to what arrived: 100 bytes placed and 80 got leaves 80; a failed read leaves
    // it empty.
    bytes.resize(status == ReadStatus::Ok ? got : 0);
    return status;
}

} // namespace

ReadStatus ReadWholeFile(const String& path, Bytes& bytes) {
    // The cast picks the callback overload; the bare overloaded name couldn't be deduced as
    // `Read`.
    return ReadIntoBytes(
        static_cast<ReadStatus (*)(const String&, const ReadPlacer&, std::size_t&)>(ReadWholeFile), path,
        bytes);
}

// Goes past any installed layer.
ReadStatus disk::ReadWholeFile(const String& path, Bytes& bytes) {
    return ReadIntoBytes(
        static_cast<ReadStatus (*)(const String&, const ReadPlacer&, std::size_t&)>(disk::ReadWholeFile),
        path, bytes);
}

bool ReplaceFileContent(const String& path, const void* data, std::size_t size) {
    return ReplaceFileContent(
        path, [data, size](const ContentSink& sink) { return sink(static_cast<const char*>(data), size); });
}

// When `produce` fails, `content` keeps the pieces appended so far.
bool ProduceWhole(const ContentProducer& produce, Bytes& content) {
    content.clear();
    return produce(ContentSink{[&content](const char* piece, std::size_t n) {
                                   content.append(piece, n);
                                   return true;
                               },
                               nullptr});
}

} // namespace zanvo::platform
