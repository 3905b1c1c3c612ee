// The sink of Writer.h.
#include "ini/Writer.h"

namespace zanvo::ini {

void OutputSink::Put(std::u16string_view piece) {
    if (piece.empty()) return;
    // The pending run comes before this piece in the output, so it is handed on first.
    Flush();
    if (text_)
        text_->append(piece);
    else
        writer_->Append(piece);
}

void OutputSink::PutLine(std::u16string_view line) {
    Flush();
    if (text_)
        text_->append(line).append(kLineBreak);
    else
        writer_->AppendLine(line.data(), line.size());
}

void OutputSink::PutRun(const void* begin, std::size_t size, const ByteReading* reading) {
    if (size == 0) return;
    const auto* at = static_cast<const char*>(begin);
    // A run that starts where the pending one ends, with the same reading, only lengthens it: 10
    // bytes followed by the next 5 go out as one piece of 15. Nothing is copied here, so the
    // memory must stay valid until the run is handed on.
    if (run_ && run_ + size_ == at && reading_ == reading) {
        size_ += size;
        return;
    }
    Flush();
    run_ = at;
    size_ = size;
    reading_ = reading;
}

void OutputSink::HandOn() {
    // A null reading marks UTF-16 text. The size is counted in bytes, hence the halving.
    if (!reading_) {
        const auto* units = reinterpret_cast<const char16_t*>(run_);
        if (text_)
            text_->append(units, size_ / 2);
        else
            writer_->Append(units, size_ / 2);
    } else if (text_) {
        AppendUnits(*reading_, run_, size_, *text_);
    } else if (writer_->Encoding() == (reading_->utf8 ? teUtf8 : teAnsi)) {
        writer_->AppendEncoded(run_, size_); // the bytes already are what the writer writes
    } else {
        String units;
        AppendUnits(*reading_, run_, size_, units);
        writer_->Append(units);
    }
    // With no run pending, the next PutRun starts a new one instead of extending this.
    run_ = nullptr;
    size_ = 0;
}

} // namespace zanvo::ini
