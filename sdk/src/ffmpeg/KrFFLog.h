#pragma once
// FFmpeg's messages go to the SDK's log (KrLogFile.h) at their own level, never to the terminal.
namespace corvane {
namespace media {

// Installs the log callback through libavutil's handle, as the libraries open: the generated
// entries would come back into the opening while it runs.
void ffmpeg_log_to_sdk(void* libavutil);

}  // namespace media
}  // namespace corvane
