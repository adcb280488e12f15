using System;
using System.Threading;

namespace OrvixManaged
{
    /// <summary>What a live view's frame was: its size and format as the camera sent it.</summary>
    public struct ViewFrame
    {
        // 0 when no frame came; larger than the buffer when the frame did not fit and was not
        // copied.
        public long Size;
        public int Width;
        public int Height;
        public string PixelFormat;
        public long FrameId;
        public bool Complete;
        // Frames the view passed over so far, because newer ones came first.
        public long Skipped;
    }

    /// <summary>One pixel of a view's frame in the sensor's own units.</summary>
    public sealed class PixelReading
    {
        public int X;
        public int Y;
        public int Bits;
        // One value for mono and for a Bayer site, three for RGB and YUV.
        public uint[] Values;
        // "L"; "R", "G" or "B" (a Bayer site's colour); "RGB"; "YUV".
        public string Channels;

        internal static PixelReading From(int x, int y, CameraEntry.PixelValue value)
        {
            var values = new uint[value.Count];
            Array.Copy(value.Values, values, values.Length);
            return new PixelReading
            {
                X = x,
                Y = y,
                Bits = (int)value.Bits,
                Values = values,
                Channels = CameraEntry.Utf8(value.Channels),
            };
        }
    }

    /// <summary>A view's frame counted by value: 256 bins a channel over the format's range.</summary>
    public sealed class HistogramReading
    {
        public int Bits;
        // "L" or "RGB".
        public string Channels;
        // [channel][bin]
        public long[][] Bins;
        // Pixels at 0 and at the format's top, a channel.
        public long[] Under;
        public long[] Over;
        public ViewFrame Frame;
    }

    /// <summary>Which part of a view's frame Convert shows, and how.</summary>
    public struct ViewRegion
    {
        public const int Mirror = 1;
        public const int Flip = 2;
        // A quarter turn clockwise, after mirror and flip.
        public const int Rotate90 = 4;
        // Raw values at the format's top red, at 0 blue.
        public const int MarkClipped = 8;

        public int X;
        public int Y;
        public int Width;
        public int Height;
        // The size shown, after turning.
        public int TargetWidth;
        public int TargetHeight;
        public int Flags;

        internal CameraEntry.ViewRegion ToNative()
        {
            return new CameraEntry.ViewRegion
            {
                X = (uint)X,
                Y = (uint)Y,
                Width = (uint)Width,
                Height = (uint)Height,
                TargetWidth = (uint)TargetWidth,
                TargetHeight = (uint)TargetHeight,
                Flags = (uint)Flags,
            };
        }
    }

    /// <summary>
    /// A live view of a bound camera (the camera library's LiveView): it keeps the camera
    /// streaming while it is open, beside the host's own acquisition, which it never starts or
    /// stops, and reads the newest frame without taking it from the host.
    /// </summary>
    public sealed class CameraView : IDisposable
    {
        private readonly ManagedCameraBase camera;
        // The entry's handle; 0 once closed.
        private long view;

        internal CameraView(ManagedCameraBase camera, ulong view)
        {
            this.camera = camera;
            this.view = (long)view;
        }

        ~CameraView()
        {
            CameraEntry.CloseView((ulong)view);
        }

        public ManagedCameraBase Camera
        {
            get { return camera; }
        }

        // Waits at most `milliseconds` for a frame newer than the last this view returned and
        // copies it into the buffer when it fits. A destroyed camera throws CameraGoneException.
        public ViewFrame Next(int milliseconds, byte[] buffer)
        {
            var handle = (ulong)Volatile.Read(ref view);
            if (handle == 0)
            {
                throw new ObjectDisposedException("CameraView");
            }
            CameraEntry.FrameInfo info = CameraEntry.ViewNext(handle, milliseconds, buffer);
            GC.KeepAlive(this);
            return ToFrame(info);
        }

        // The calls below read the frame Next returned last, which the view holds until the next
        // Next; each may run beside a Next on another thread. With none held yet they give a
        // frame of Size 0 (or null) and do nothing else.

        // Converts the held frame's region to BGRA screen pixels at `bgra` (room for `pixels`).
        // A frame that cannot be shown (an unknown format, a region outside it) gives its reason
        // in `refused` ("not supported: <name>"), null otherwise.
        public ViewFrame Convert(ViewRegion region, IntPtr bgra, long pixels, out string refused)
        {
            CameraEntry.FrameInfo info = CameraEntry.ViewConvert(Handle(), region.ToNative(), bgra, pixels, out refused);
            GC.KeepAlive(this);
            return ToFrame(info);
        }

        // Null when no frame is held, the pixel is outside it or its format is unknown.
        public PixelReading ReadPixel(int x, int y)
        {
            if (x < 0 || y < 0)
            {
                return null;
            }
            CameraEntry.PixelValue value;
            CameraEntry.FrameInfo info;
            string refused;
            bool read = CameraEntry.ViewPixel(Handle(), (uint)x, (uint)y, out value, out info, out refused);
            GC.KeepAlive(this);
            return !read || info.Size == 0 ? null : PixelReading.From(x, y, value);
        }

        // The held frame's value of chunk `chunk` (an entry of the camera's ChunkSelector, e.g.
        // "ExposureTime"); null when the frame does not carry it or none is held.
        public double? Chunk(string chunk)
        {
            double value;
            bool carried = CameraEntry.ViewChunk(Handle(), chunk, out value);
            GC.KeepAlive(this);
            return carried ? value : (double?)null;
        }

        // Null when no frame is held or its format is unknown.
        public HistogramReading Histogram()
        {
            CameraEntry.Histogram h;
            CameraEntry.FrameInfo info;
            string refused;
            bool read = CameraEntry.ViewHistogram(Handle(), out h, out info, out refused);
            GC.KeepAlive(this);
            if (!read || info.Size == 0)
            {
                return null;
            }
            var reading = new HistogramReading
            {
                Bits = (int)h.Bits,
                Channels = CameraEntry.Utf8(h.Channels),
                Bins = new long[h.Count][],
                Under = new long[h.Count],
                Over = new long[h.Count],
                Frame = ToFrame(info),
            };
            for (int c = 0; c < h.Count; c++)
            {
                reading.Bins[c] = new long[256];
                for (int i = 0; i < 256; i++)
                {
                    reading.Bins[c][i] = (long)h.Bins[c * 256 + i];
                }
                reading.Under[c] = (long)h.Under[c];
                reading.Over[c] = (long)h.Over[c];
            }
            return reading;
        }

        // Saves the held frame as PNG, or as its raw bytes after a text header when `raw`; the
        // frame it saved. Throws InvalidOperationException when there is none yet, the format
        // has no PNG form or the file cannot be written.
        public ViewFrame Save(string path, bool raw)
        {
            CameraEntry.FrameInfo info = CameraEntry.ViewSave(Handle(), path, raw ? 1 : 0);
            GC.KeepAlive(this);
            return ToFrame(info);
        }

        private ulong Handle()
        {
            var handle = (ulong)Volatile.Read(ref view);
            if (handle == 0)
            {
                throw new ObjectDisposedException("CameraView");
            }
            return handle;
        }

        internal static ViewFrame ToFrame(CameraEntry.FrameInfo info)
        {
            return new ViewFrame
            {
                Size = info.Size,
                Width = (int)info.Width,
                Height = (int)info.Height,
                PixelFormat = CameraEntry.Utf8(info.PixelFormat),
                FrameId = (long)info.FrameId,
                Complete = info.Complete != 0,
                Skipped = (long)info.Skipped,
            };
        }

        public void Dispose()
        {
            CameraEntry.CloseView((ulong)Interlocked.Exchange(ref view, 0));
            GC.SuppressFinalize(this);
        }
    }
}
