using System;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;

namespace OrvixManaged
{
    /// <summary>One frame of a recording as its index has it.</summary>
    public sealed class PlayedFrame
    {
        // 0 to Count - 1.
        public long Index { get; internal set; }
        public long FrameId { get; internal set; }
        // The device's timestamp and the host's steady clock when the frame was complete, in ns;
        // 0 when the recording has none.
        public ulong Timestamp { get; internal set; }
        public ulong HostTimestamp { get; internal set; }
        public int Width { get; internal set; }
        public int Height { get; internal set; }
        public string PixelFormat { get; internal set; }
        // Bytes of the frame's data in the recording.
        public long Size { get; internal set; }
        // The chunk values the frame carried, in the index's order.
        public KeyValuePair<string, double>[] Chunks { get; internal set; }
    }

    /// <summary>
    /// A recording read back (the camera library's OpenRecording): its frames' index lines, and
    /// each frame's pixels converted for the screen as a live view's are. Only reads the
    /// recording's files. Dispose closes it; one never disposed closes when collected.
    /// </summary>
    public sealed class CameraPlayback : IDisposable
    {
        // The entry's handle; 0 once closed.
        private long playback;
        private readonly long count;
        private readonly string directory;

        private CameraPlayback(ulong playback, long count, string directory)
        {
            this.playback = (long)playback;
            this.count = count;
            this.directory = directory;
        }

        ~CameraPlayback()
        {
            CameraEntry.PlaybackClose((ulong)Interlocked.Exchange(ref playback, 0));
        }

        // Opens the recording in `directory`; throws InvalidOperationException naming it when
        // it holds no readable recording.
        public static CameraPlayback Open(string directory)
        {
            long frames;
            ulong handle = CameraEntry.PlaybackOpen(directory, out frames);
            return new CameraPlayback(handle, frames, directory);
        }

        public string Directory
        {
            get { return directory; }
        }

        public long Count
        {
            get { return count; }
        }

        public bool Closed
        {
            get { return Interlocked.Read(ref playback) == 0; }
        }

        public PlayedFrame Frame(long index)
        {
            ulong host;
            string lines;
            CameraEntry.FrameInfo info = CameraEntry.PlaybackFrame(Handle(), index, out host, out lines);
            GC.KeepAlive(this);
            var chunks = new List<KeyValuePair<string, double>>();
            foreach (string line in lines.Split('\n'))
            {
                int tab = line.IndexOf('\t');
                double value;
                if (tab > 0 && double.TryParse(line.Substring(tab + 1), NumberStyles.Float, CultureInfo.InvariantCulture,
                                               out value))
                {
                    chunks.Add(new KeyValuePair<string, double>(line.Substring(0, tab), value));
                }
            }
            return new PlayedFrame
            {
                Index = index,
                FrameId = (long)info.FrameId,
                Timestamp = info.Timestamp,
                HostTimestamp = host,
                Width = (int)info.Width,
                Height = (int)info.Height,
                PixelFormat = CameraEntry.Utf8(info.PixelFormat),
                Size = info.Size,
                Chunks = chunks.ToArray(),
            };
        }

        // Frame `index`'s region as BGRA screen pixels at `bgra` (room for `pixels`), as
        // CameraView.Convert does; a frame that cannot be shown or read gives its reason in
        // `refused`, null otherwise.
        public ViewFrame Convert(long index, ViewRegion region, IntPtr bgra, long pixels, out string refused)
        {
            CameraEntry.FrameInfo info =
                CameraEntry.PlaybackConvert(Handle(), index, region.ToNative(), bgra, pixels, out refused);
            GC.KeepAlive(this);
            return CameraView.ToFrame(info);
        }

        // Null for a pixel outside the frame or a format it cannot read.
        public PixelReading ReadPixel(long index, int x, int y)
        {
            if (x < 0 || y < 0)
            {
                return null;
            }
            CameraEntry.PixelValue value;
            bool read = CameraEntry.PlaybackPixel(Handle(), index, (uint)x, (uint)y, out value);
            GC.KeepAlive(this);
            return read ? PixelReading.From(x, y, value) : null;
        }

        // The milliseconds frame `index + 1` is due after frame `index`: the recorded host
        // timestamps apart, else the device's, else a fixed rate.
        public int DelayAfter(long index)
        {
            int delay = CameraEntry.PlaybackDelay(Handle(), index);
            GC.KeepAlive(this);
            return delay;
        }

        private ulong Handle()
        {
            long handle = Interlocked.Read(ref playback);
            if (handle == 0)
            {
                throw new ObjectDisposedException("CameraPlayback");
            }
            return (ulong)handle;
        }

        public void Dispose()
        {
            CameraEntry.PlaybackClose((ulong)Interlocked.Exchange(ref playback, 0));
            GC.SuppressFinalize(this);
        }
    }
}
