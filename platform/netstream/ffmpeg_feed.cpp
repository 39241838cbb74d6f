// The stream feed on FFmpeg: libavformat reads and demuxes the stream,
// libavcodec decodes it, libswresample turns it into the recording format.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/netstream/stream_feed.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform {
namespace {

// Deleters for the FFmpeg objects held in unique_ptr. Each calls the library's free function,
// which takes the pointer's address.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct DictionaryCloser {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

// Turns an FFmpeg error code into the library's text for it. AV_ERROR_MAX_STRING_SIZE is FFmpeg's
// buffer size for such text.
std::string ffmpegText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// An option of the stream's I/O (the HTTP protocol's), empty when unset.
std::string ioOption(AVFormatContext* format, const char* name) {
    if (format == nullptr || format->pb == nullptr) {
        return {};
    }
    std::uint8_t* value = nullptr;
    // AV_OPT_SEARCH_CHILDREN finds the option on the protocol context beneath the AVIOContext.
    // av_opt_get allocates the value, which is freed with av_free once it has been copied.
    if (av_opt_get(format->pb, name, AV_OPT_SEARCH_CHILDREN, &value) < 0 || value == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(value));
    av_free(value);
    return text;
}

// `StreamTitle='Artist - Song';` from an ICY metadata block.
std::string icyTitle(const std::string& packet) {
    const std::string key = "StreamTitle='";
    const auto start = packet.find(key);
    if (start == std::string::npos) {
        return {};
    }
    const auto from = start + key.size();
    // The title ends at the first "';" after the key. Without one, it ends at the last quote if
    // that comes after the start, else at the packet's end. Example: "StreamTitle='It's';" gives
    // "It's", because the search is for "';" and not for a lone quote.
    auto end = packet.find("';", from);
    if (end == std::string::npos) {
        end = packet.rfind('\'');
        if (end == std::string::npos || end < from) {
            end = packet.size();
        }
    }
    return packet.substr(from, end - from);
}

// `icy-name: Station` from the ICY response headers.
std::string icyHeader(const std::string& headers, const std::string& name) {
    std::size_t at = 0;
    while (at < headers.size()) {
        auto end = headers.find('\n', at);
        if (end == std::string::npos) {
            end = headers.size();
        }
        std::string line = headers.substr(at, end - at);
        at = end + 1;
        // Trailing CR and spaces are trimmed so CRLF headers still match. The name is compared
        // without regard to case and must be followed directly by a colon, so "icy-name-x: ..."
        // does not match "icy-name".
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.size() > name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && line[name.size()] == ':') {
            auto value = line.substr(name.size() + 1);
            // Drops the spaces after the colon. A value of only spaces gives npos here, and erase
            // then leaves the string empty.
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return {};
}

// True when the demuxer's header already says all a decoder needs (an MP3 or
// Ogg stream does), so nothing more has to be read ahead to find out.
bool audioDescribed(const AVFormatContext& format) {
    // Only a single-stream input whose audio has a codec, a rate and a channel count qualifies.
    // Any other input makes open call avformat_find_stream_info, which reads ahead.
    if (format.nb_streams != 1) {
        return false;
    }
    const AVCodecParameters& audio = *format.streams[0]->codecpar;
    return audio.codec_type == AVMEDIA_TYPE_AUDIO && audio.codec_id != AV_CODEC_ID_NONE &&
           audio.sample_rate > 0 && audio.ch_layout.nb_channels > 0;
}

class FfmpegFeed final : public StreamFeed {
  public:
    FfmpegFeed(std::function<bool()> cancelled, std::chrono::milliseconds timeout)
        : cancelled_(std::move(cancelled)), timeout_(timeout) {}
    ~FfmpegFeed() override { av_channel_layout_uninit(&inLayout_); }
    FfmpegFeed(const FfmpegFeed&) = delete;
    FfmpegFeed& operator=(const FfmpegFeed&) = delete;

    std::string open(const std::string& url, const WaveFormat& out);
    Outcome read(std::vector<std::uint8_t>& pcm, std::string& error) override;
    StreamTags tags() const override { return tags_; }

  private:
    // FFmpeg's blocking calls poll this, and a return of 1 aborts them. The flag it sets lets
    // why() tell a cancel or a timeout from an ordinary error.
    static int interrupt(void* opaque) {
        auto* self = static_cast<FfmpegFeed*>(opaque);
        if (self->cancelled_ && self->cancelled_()) {
            self->stopped_ = true;
            return 1;
        }
        if (std::chrono::steady_clock::now() > self->deadline_) {
            self->timedOut_ = true;
            return 1;
        }
        return 0;
    }
    // Must run before each blocking FFmpeg call. The timeout counts per call, not per stream, and
    // flags left from an earlier call would make why() misreport.
    void arm() {
        deadline_ = std::chrono::steady_clock::now() + timeout_;
        timedOut_ = stopped_ = false;
    }
    // Why an FFmpeg call failed, in the listener's words.
    std::string why(int code) const;
    // Why an address that answered gives no audio: a web page is said as such.
    std::string notAudio(const std::string& url);
    std::string decode(std::vector<std::uint8_t>& pcm);
    std::string convert(const AVFrame& frame, std::vector<std::uint8_t>& pcm);
    void readTags();

    const std::function<bool()> cancelled_;
    const std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_{};
    bool timedOut_ = false;
    bool stopped_ = false;
    bool opened_ = false;
    WaveFormat out_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<SwrContext, ResamplerCloser> resampler_;
    std::unique_ptr<AVPacket, PacketCloser> packet_{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameCloser> frame_{av_frame_alloc()};
    // The stream av_find_best_stream chose. read drops packets of any other stream.
    int audioIndex_ = -1;
    // What the resampler was set up for.
    int inRate_ = 0, inFormat_ = -1;
    // Owned copy of the input layout. It is uninitialised before each new copy and in the
    // destructor, since a layout may hold an allocated channel map.
    AVChannelLayout inLayout_{};
    StreamTags tags_;
};

std::string FfmpegFeed::why(int code) const {
    // Cancel and timeout are checked first because an interrupted call returns its own error code
    // rather than the real cause.
    if (stopped_) {
        return "stopped";
    }
    if (timedOut_) {
        // Whole seconds only: a 10000 ms timeout reads "no answer for 10 s", and a 1500 ms one
        // reads "1 s".
        return "no answer for " + std::to_string(timeout_.count() / 1000) + " s";
    }
    switch (code) {
        case AVERROR_HTTP_NOT_FOUND:
            return "the server answered 404 Not Found";
        case AVERROR_HTTP_FORBIDDEN:
            return "the server answered 403 Forbidden";
        case AVERROR_HTTP_UNAUTHORIZED:
            return "the server answered 401 Unauthorized";
        case AVERROR_HTTP_BAD_REQUEST:
            return "the server answered 400 Bad Request";
        case AVERROR_HTTP_SERVER_ERROR:
            return "the server answered with a server error (5xx)";
        case AVERROR_HTTP_OTHER_4XX:
            return "the server refused the request (4xx)";
        case AVERROR_PROTOCOL_NOT_FOUND:
            return "this kind of address is not supported";
        case AVERROR(ECONNREFUSED):
            return "the server refused the connection";
        case AVERROR(EIO):
            // What FFmpeg's TCP gives when the name does not resolve, among others.
            return opened_ ? "the connection was lost (input/output error)"
                           : "the server cannot be reached (input/output error: unknown name, "
                             "no network?)";
        default:
            return ffmpegText(code);
    }
}

std::string FfmpegFeed::notAudio(const std::string& url) {
    // Opens the address again with plain I/O, only to read the content type the server sent. It
    // uses the same interrupt and a fresh timeout.
    const AVIOInterruptCB interruptCallback{&FfmpegFeed::interrupt, this};
    AVIOContext* io = nullptr;
    arm();
    std::string mime;
    if (avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &interruptCallback, nullptr) >= 0) {
        std::uint8_t* value = nullptr;
        if (av_opt_get(io, "mime_type", AV_OPT_SEARCH_CHILDREN, &value) >= 0 && value != nullptr) {
            mime = reinterpret_cast<const char*>(value);
            av_free(value);
        }
        avio_closep(&io);
    }
    // rfind from position 0 is a prefix test, so "text/html; charset=utf-8" also counts as a web
    // page.
    if (mime.rfind("text/html", 0) == 0) {
        return "the address gives a web page (text/html), not an audio stream";
    }
    return "no audio stream at this address (" +
           (mime.empty() ? std::string("unknown content") : mime) + ")";
}

std::string FfmpegFeed::open(const std::string& url, const WaveFormat& out) {
    out_ = out;
    if (!packet_ || !frame_) {
        return "out of memory";
    }
    // The context is allocated first so that the interrupt callback and the probe limits are in
    // place during avformat_open_input.
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return "out of memory";
    }
    format->interrupt_callback = {&FfmpegFeed::interrupt, this};
    // A live stream: what is read to find the audio comes out at once after
    // the open, all stamped as just arrived, so read as little as will do.
    format->probesize = 32 * 1024;
    format->max_analyze_duration = AV_TIME_BASE / 4;
    AVDictionary* options = nullptr;
    // Asks the server for ICY metadata, which readTags later takes from the I/O options.
    av_dict_set(&options, "icy", "1", 0);
    av_dict_set(&options, "user_agent", "quillanvero", 0);
    std::unique_ptr<AVDictionary, DictionaryCloser> optionsOwner;
    arm();
    int result = avformat_open_input(&format, url.c_str(), nullptr, &options);
    // avformat_open_input replaces the dictionary with the options it did not use, and that
    // replacement is what gets freed.
    optionsOwner.reset(options);
    if (result < 0) {
        // avformat_open_input freed the context.
        if (result == AVERROR_INVALIDDATA) {
            return notAudio(url);
        }
        return why(result);
    }
    format_.reset(format);
    // A page that demuxes without error is still refused when its content type is HTML.
    const std::string mime = ioOption(format, "mime_type");
    if (mime.rfind("text/html", 0) == 0) {
        return "the address gives a web page (text/html), not an audio stream";
    }
    if (!audioDescribed(*format)) {
        arm();
        result = avformat_find_stream_info(format, nullptr);
        if (result < 0) {
            return why(result);
        }
    }
    const AVCodec* decoder = nullptr;
    audioIndex_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (audioIndex_ < 0 || decoder == nullptr) {
        const std::string kind = format->iformat != nullptr ? format->iformat->name : "unknown";
        return audioIndex_ == AVERROR_DECODER_NOT_FOUND
                   ? "no decoder for the stream's audio (" + kind + ")"
                   : "no audio stream at this address (" + kind + ", " +
                         (mime.empty() ? std::string("no content type") : mime) + ")";
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_) {
        return "out of memory";
    }
    // Copies the stream's codec parameters, so the decoder opens with the demuxer's rate, layout
    // and extradata.
    avcodec_parameters_to_context(codec_.get(), format->streams[audioIndex_]->codecpar);
    result = avcodec_open2(codec_.get(), decoder, nullptr);
    if (result < 0) {
        return "cannot decode the stream: " + why(result);
    }
    readTags();
    // Set only after a complete open, so from then on an EIO reads as a lost connection.
    opened_ = true;
    return {};
}

void FfmpegFeed::readTags() {
    const std::string headers = ioOption(format_.get(), "icy_metadata_headers");
    if (!headers.empty()) {
        tags_.station = icyHeader(headers, "icy-name");
    }
    const std::string packet = ioOption(format_.get(), "icy_metadata_packet");
    if (!packet.empty()) {
        tags_.title = icyTitle(packet);
    }
    if (tags_.title.empty() && format_) {
        if (const auto* entry = av_dict_get(format_->metadata, "StreamTitle", nullptr, 0)) {
            tags_.title = entry->value;
        }
    }
}

StreamFeed::Outcome FfmpegFeed::read(std::vector<std::uint8_t>& pcm, std::string& error) {
    arm();
    // Reads one packet per call. The outcome is audio even when the packet belonged to another
    // stream or produced no frame yet, so pcm may come back unchanged.
    const int result = av_read_frame(format_.get(), packet_.get());
    if (result == AVERROR_EOF) {
        return Outcome::ended;
    }
    if (result < 0) {
        error = why(result);
        return Outcome::failed;
    }
    if (packet_->stream_index == audioIndex_) {
        const int sent = avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
        // A broken packet of a live stream is skipped, as a player would.
        if (sent >= 0 || sent == AVERROR_INVALIDDATA) {
            error = decode(pcm);
            if (!error.empty()) {
                return Outcome::failed;
            }
        }
    } else {
        av_packet_unref(packet_.get());
    }
    // Tags are read again after every packet, since the ICY title changes as the stream plays.
    readTags();
    return Outcome::audio;
}

std::string FfmpegFeed::decode(std::vector<std::uint8_t>& pcm) {
    // Takes every frame the decoder has ready. EAGAIN means it needs another packet first.
    while (true) {
        const int result = avcodec_receive_frame(codec_.get(), frame_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return {};
        }
        // A corrupt frame is skipped and the next one is taken.
        if (result == AVERROR_INVALIDDATA) {
            continue;
        }
        if (result < 0) {
            return "cannot decode the stream: " + why(result);
        }
        std::string problem = convert(*frame_, pcm);
        av_frame_unref(frame_.get());
        if (!problem.empty()) {
            return problem;
        }
    }
}

std::string FfmpegFeed::convert(const AVFrame& frame, std::vector<std::uint8_t>& pcm) {
    // Rebuilds the resampler whenever the input rate, sample format or layout differs from the
    // last setup, as a stream may switch mid-play.
    if (!resampler_ || frame.sample_rate != inRate_ || frame.format != inFormat_ ||
        av_channel_layout_compare(&frame.ch_layout, &inLayout_) != 0) {
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, out_.channels);
        SwrContext* context = nullptr;
        const int result = swr_alloc_set_opts2(
            &context, &outLayout, out_.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
            int(out_.samplesPerSec), const_cast<AVChannelLayout*>(&frame.ch_layout),
            AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        // The context is owned before swr_init is checked, so a failed one is still freed. The
        // input fields stay unchanged, so the next frame rebuilds the resampler.
        resampler_.reset(context);
        if (result < 0 || swr_init(context) < 0) {
            return "cannot convert the stream's audio to the recording format";
        }
        inRate_ = frame.sample_rate;
        inFormat_ = frame.format;
        av_channel_layout_uninit(&inLayout_);
        av_channel_layout_copy(&inLayout_, &frame.ch_layout);
    }
    // swr_get_out_samples gives an upper bound that covers this frame plus any samples buffered
    // from earlier ones. The vector grows by that many blocks and then shrinks to what swr_convert
    // made. Example: stereo 16-bit has 4-byte blocks, so 1152 samples of room add 4608 bytes.
    const int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    const std::size_t block = out_.blockAlign();
    const std::size_t at = pcm.size();
    pcm.resize(at + std::size_t(std::max(room, 0)) * block);
    // One output plane is enough because both output formats are interleaved.
    std::uint8_t* target = pcm.data() + at;
    const int made =
        swr_convert(resampler_.get(), &target, room,
                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (made < 0) {
        pcm.resize(at);
        return "cannot convert the stream's audio: " + why(made);
    }
    pcm.resize(at + std::size_t(made) * block);
    return {};
}

}  // namespace

StreamFeedOpener ffmpegFeedOpener(std::string url, std::chrono::milliseconds timeout) {
    // FFmpeg's own log would repeat on stderr what the errors here say.
    static std::once_flag quiet;
    // Silences FFmpeg's log for the whole process, once, when the first opener is made.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // The opener keeps its own copies of the address and timeout. Each call creates and opens a
    // new feed; when the open fails, it returns nullptr with the reason in error.
    return [url = std::move(url), timeout](const WaveFormat& format,
                                           const std::function<bool()>& cancelled,
                                           std::string& error) -> std::unique_ptr<StreamFeed> {
        auto feed = std::make_unique<FfmpegFeed>(cancelled, timeout);
        error = feed->open(url, format);
        if (!error.empty()) {
            return nullptr;
        }
        return feed;
    };
}

}  // namespace platform
