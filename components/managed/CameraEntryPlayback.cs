using System;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvixManaged
{
    /// <summary>The entry's recordings played back.</summary>
    internal static partial class CameraEntry
    {
        [DllImport(Library, EntryPoint = "OrvixCamera_PlaybackOpen")]
        private static extern int PlaybackOpenNative(byte[] directory, out ulong playback, out ulong count,
                                                     byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_PlaybackClose")]
        private static extern void PlaybackCloseNative(ulong playback);

        [DllImport(Library, EntryPoint = "OrvixCamera_PlaybackFrame")]
        private static extern int PlaybackFrameNative(ulong playback, ulong index, ref FrameInfo info,
                                                      out ulong hostTimestamp, byte[] chunks, int chunksSize,
                                                      out int needed, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_PlaybackConvert")]
        private static extern int PlaybackConvertNative(ulong playback, ulong index, ref ViewRegion region,
                                                        IntPtr bgra, long pixels, ref FrameInfo info, byte[] error,
                                                        int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_PlaybackPixel")]
        private static extern int PlaybackPixelNative(ulong playback, ulong index, uint x, uint y,
                                                      ref PixelValue value, ref FrameInfo info, byte[] error,
                                                      int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_PlaybackDelay")]
        private static extern int PlaybackDelayNative(ulong playback, ulong index, out int milliseconds,
                                                      byte[] error, int errorSize);

        // No camera is behind a playback: its failures are the recording's, said as they are.
        private static void Played(int status, byte[] error)
        {
            if (status != 0)
            {
                throw new InvalidOperationException(Utf8(error));
            }
        }

        internal static ulong PlaybackOpen(string directory, out long count)
        {
            EnsureLoaded();
            if (directory == null)
            {
                throw new ArgumentNullException("directory");
            }
            var error = new byte[ErrorSize];
            ulong playback, frames;
            Played(PlaybackOpenNative(Encoding.UTF8.GetBytes(directory + "\0"), out playback, out frames, error,
                                     error.Length), error);
            count = (long)frames;
            return playback;
        }

        internal static void PlaybackClose(ulong playback)
        {
            if (playback != 0)
            {
                PlaybackCloseNative(playback);
            }
        }

        // The index line of frame `index`; `chunks` its "<name>\t<value>" lines.
        internal static FrameInfo PlaybackFrame(ulong playback, long index, out ulong hostTimestamp,
                                                out string chunks)
        {
            var error = new byte[ErrorSize];
            var info = new FrameInfo { PixelFormat = new byte[36] };
            int size = TextSize;
            while (true)
            {
                var buffer = new byte[size];
                int needed;
                Played(PlaybackFrameNative(playback, (ulong)index, ref info, out hostTimestamp, buffer, buffer.Length,
                                          out needed, error, error.Length), error);
                if (needed <= buffer.Length)
                {
                    chunks = Utf8(buffer);
                    return info;
                }
                size = needed;
            }
        }

        // As ViewConvert: a frame the converter refuses gives its reason in `refused`.
        internal static FrameInfo PlaybackConvert(ulong playback, long index, ViewRegion region, IntPtr bgra,
                                                  long pixels, out string refused)
        {
            var error = new byte[ErrorSize];
            var info = new FrameInfo { PixelFormat = new byte[36] };
            int status = PlaybackConvertNative(playback, (ulong)index, ref region, bgra, pixels, ref info, error,
                                               error.Length);
            refused = status == 0 ? null : Utf8(error);
            return info;
        }

        internal static bool PlaybackPixel(ulong playback, long index, uint x, uint y, out PixelValue value)
        {
            var error = new byte[ErrorSize];
            var info = new FrameInfo { PixelFormat = new byte[36] };
            value = new PixelValue { Values = new uint[3], Channels = new byte[4] };
            return PlaybackPixelNative(playback, (ulong)index, x, y, ref value, ref info, error, error.Length) == 0;
        }

        internal static int PlaybackDelay(ulong playback, long index)
        {
            var error = new byte[ErrorSize];
            int milliseconds;
            Played(PlaybackDelayNative(playback, (ulong)index, out milliseconds, error, error.Length), error);
            return milliseconds;
        }
    }
}
