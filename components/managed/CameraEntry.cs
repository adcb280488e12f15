using System;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvixManaged
{
    /// <summary>
    /// The camera library's native entry points, through bindings: a token names one camera
    /// object, so a call on a camera the host has destroyed fails (CameraGoneException) rather
    /// than touching freed memory. The runtime tries the file name as given in this module's own
    /// directory first, where the library is installed beside it.
    /// </summary>
    internal static partial class CameraEntry
    {
        private const string Library = "OrvixCameraEntryd_v110.dll";
        private const int ErrorSize = 512;
        private const int TextSize = 256;

        internal const int KindCamera = 0;
        internal const int KindGigECamera = 1;

        internal const int AspectValue = 0;
        internal const int AspectMinimum = 1;
        internal const int AspectMaximum = 2;

        private const int Lost = -2;
        private const int Gone = -3;

        [StructLayout(LayoutKind.Sequential)]
        internal struct FrameInfo
        {
            public long Size;
            public uint Width;
            public uint Height;
            public ulong FrameId;
            public ulong Timestamp;
            public ulong Skipped;
            public int Complete;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 36)]
            public byte[] PixelFormat;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct StatisticsInfo
        {
            public ulong FramesReceived;
            public ulong BytesReceived;
            public ulong FramesIncomplete;
            public ulong Underruns;
            public ulong FramesDropped;
            public ulong PacketsResent;
            public ulong PacketsMissing;
            public int HasPacketCounts;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct ViewRegion
        {
            public uint X;
            public uint Y;
            public uint Width;
            public uint Height;
            public uint TargetWidth;
            public uint TargetHeight;
            public uint Flags;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct PixelValue
        {
            public uint Count;
            public uint Bits;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 3)]
            public uint[] Values;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
            public byte[] Channels;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Histogram
        {
            public uint Count;
            public uint Bits;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
            public byte[] Channels;
            // Three channels of 256 bins, one after the other.
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 768)]
            public ulong[] Bins;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 3)]
            public ulong[] Under;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 3)]
            public ulong[] Over;
        }

        [DllImport(Library, EntryPoint = "OrvixCamera_Bind")]
        private static extern int BindNative(IntPtr part, int kind, out ulong token, byte[] error,
                                             int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_Unbind")]
        private static extern void UnbindNative(ulong token);

        [DllImport(Library, EntryPoint = "OrvixCamera_GetFeatureNumber")]
        private static extern int GetNumberNative(ulong token, byte[] feature, int aspect,
                                                  out double value, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_SetFeatureNumber")]
        private static extern int SetNumberNative(ulong token, byte[] feature, double value,
                                                  byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_GetFeatureText")]
        private static extern int GetTextNative(ulong token, byte[] feature, byte[] buffer,
                                                int bufferSize, out int needed, byte[] error,
                                                int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_SetFeatureText")]
        private static extern int SetTextNative(ulong token, byte[] feature, byte[] value,
                                                byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_HasBoundFeature")]
        private static extern int HasFeatureNative(ulong token, byte[] feature, out int has,
                                                   byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_GetBoundGuid")]
        private static extern int GetGuidNative(ulong token, uint[] words, byte[] error,
                                                int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_OpenView")]
        private static extern int OpenViewNative(ulong token, out ulong view, byte[] error,
                                                 int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_CloseView")]
        private static extern void CloseViewNative(ulong view);

        [DllImport(Library, EntryPoint = "OrvixCamera_ViewNext")]
        private static extern int ViewNextNative(ulong view, int timeoutMs, byte[] buffer,
                                                 long bufferSize, ref FrameInfo info, byte[] error,
                                                 int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_GetStreamStatistics")]
        private static extern int GetStatisticsNative(ulong token, out StatisticsInfo statistics,
                                                      byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_ViewConvert")]
        private static extern int ViewConvertNative(ulong view, ref ViewRegion region, IntPtr bgra,
                                                    long pixels, ref FrameInfo info, byte[] error,
                                                    int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_ViewPixel")]
        private static extern int ViewPixelNative(ulong view, uint x, uint y, ref PixelValue value,
                                                  ref FrameInfo info, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_ViewHistogram")]
        private static extern int ViewHistogramNative(ulong view, ref Histogram histogram,
                                                      ref FrameInfo info, byte[] error,
                                                      int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_ViewChunk")]
        private static extern int ViewChunkNative(ulong view, byte[] chunk, out double value,
                                                  out int carried, ref FrameInfo info, byte[] error,
                                                  int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_ViewSave")]
        private static extern int ViewSaveNative(ulong view, byte[] path, int kind, ref FrameInfo info,
                                                 byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_Discover")]
        private static extern int DiscoverNative(byte[] buffer, int bufferSize, out int needed,
                                                 byte[] error, int errorSize);

        private static int answered;

        // Makes sure the entry can be loaded, before a camera is bound to a wrapper: a host that
        // connects a camera hears then, and which file was looked for where, rather than meeting
        // a window that cannot read its camera.
        // Then its structs' layout is checked (EnsureLayout).
        internal static void EnsureLoaded()
        {
            if (System.Threading.Volatile.Read(ref answered) != 1)
            {
                try
                {
                    UnbindNative(0);
                }
                catch (DllNotFoundException e)
                {
                    string directory = System.IO.Path.GetDirectoryName(typeof(CameraEntry).Assembly.Location);
                    throw new DllNotFoundException(
                        "OrvixGUI: the camera library's native entry " + Library + " was not found in "
                        + directory + System.IO.Path.DirectorySeparatorChar, e);
                }
                System.Threading.Volatile.Write(ref answered, 1);
            }
            EnsureLayout();
        }

        // 0 when no live camera object is at that address.
        internal static ulong Bind(IntPtr part, int kind)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            ulong token;
            int status = BindNative(part, kind, out token, error, error.Length);
            if (status == Gone)
            {
                return 0;
            }
            Check(status, error);
            return token;
        }

        internal static void Unbind(ulong token)
        {
            if (token != 0)
            {
                UnbindNative(token);
            }
        }

        internal static bool HasFeature(ulong token, string feature)
        {
            var error = new byte[ErrorSize];
            int has;
            Check(HasFeatureNative(token, Name(feature), out has, error, error.Length), error);
            return has != 0;
        }

        // The discovery list's lines; a list longer than the first guess is asked for again.
        internal static string Discover()
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            int size = 16384;
            while (true)
            {
                var buffer = new byte[size];
                int needed;
                Check(DiscoverNative(buffer, buffer.Length, out needed, error, error.Length), error);
                if (needed <= buffer.Length)
                {
                    return Utf8(buffer);
                }
                size = needed;
            }
        }

        internal static double GetNumber(ulong token, string feature, int aspect)
        {
            var error = new byte[ErrorSize];
            double value;
            Check(GetNumberNative(token, Name(feature), aspect, out value, error, error.Length), error);
            return value;
        }

        internal static void SetNumber(ulong token, string feature, double value)
        {
            var error = new byte[ErrorSize];
            Check(SetNumberNative(token, Name(feature), value, error, error.Length), error);
        }

        // The whole text, however long: a buffer too small is made as large as the entry says.
        internal static string GetText(ulong token, string feature)
        {
            var error = new byte[ErrorSize];
            byte[] name = Name(feature);
            int size = TextSize;
            while (true)
            {
                var buffer = new byte[size];
                int needed;
                Check(GetTextNative(token, name, buffer, buffer.Length, out needed, error, error.Length),
                      error);
                if (needed <= buffer.Length)
                {
                    return Utf8(buffer);
                }
                size = needed;
            }
        }

        // A command is executed whatever the text.
        internal static void SetText(ulong token, string feature, string value)
        {
            if (value == null)
            {
                throw new ArgumentNullException("value");
            }
            var error = new byte[ErrorSize];
            byte[] text = Encoding.UTF8.GetBytes(value + "\0");
            Check(SetTextNative(token, Name(feature), text, error, error.Length), error);
        }

        internal static ManagedZetGuid GetGuid(ulong token)
        {
            var error = new byte[ErrorSize];
            var words = new uint[4];
            Check(GetGuidNative(token, words, error, error.Length), error);
            return new ManagedZetGuid(words[0], words[1], words[2], words[3]);
        }

        internal static StatisticsInfo GetStatistics(ulong token)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            StatisticsInfo statistics;
            Check(GetStatisticsNative(token, out statistics, error, error.Length), error);
            return statistics;
        }

        internal static ulong OpenView(ulong token)
        {
            var error = new byte[ErrorSize];
            ulong view;
            Check(OpenViewNative(token, out view, error, error.Length), error);
            return view;
        }

        internal static void CloseView(ulong view)
        {
            if (view != 0)
            {
                CloseViewNative(view);
            }
        }

        // Waits at most `milliseconds` for a frame newer than the view's last; info.Size is 0
        // when none came, and larger than the buffer when the frame did not fit (it is not
        // copied then).
        internal static FrameInfo ViewNext(ulong view, int milliseconds, byte[] buffer)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            var info = new FrameInfo { PixelFormat = new byte[36] };
            Check(ViewNextNative(view, milliseconds, buffer, buffer == null ? 0 : buffer.Length,
                                 ref info, error, error.Length), error);
            return info;
        }

        // Converts the frame the view holds into `pixels` BGRA pixels at `bgra`. A frame the
        // converter refuses (an unknown format, a region outside it) is no exception: its reason
        // comes back in `refused`, and null on success.
        internal static FrameInfo ViewConvert(ulong view, ViewRegion region, IntPtr bgra, long pixels,
                                              out string refused)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            var info = new FrameInfo { PixelFormat = new byte[36] };
            int status = ViewConvertNative(view, ref region, bgra, pixels, ref info, error, error.Length);
            refused = null;
            if (status == -1)
            {
                refused = Utf8(error);
                return info;
            }
            Check(status, error);
            return info;
        }

        // False, with the reason, for a pixel outside the frame or a format it cannot read.
        internal static bool ViewPixel(ulong view, uint x, uint y, out PixelValue value,
                                       out FrameInfo info, out string refused)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            info = new FrameInfo { PixelFormat = new byte[36] };
            value = new PixelValue { Values = new uint[3], Channels = new byte[4] };
            int status = ViewPixelNative(view, x, y, ref value, ref info, error, error.Length);
            refused = status == -1 ? Utf8(error) : null;
            if (status != -1)
            {
                Check(status, error);
            }
            return status == 0;
        }

        internal static bool ViewHistogram(ulong view, out Histogram histogram, out FrameInfo info,
                                           out string refused)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            info = new FrameInfo { PixelFormat = new byte[36] };
            histogram = new Histogram
            {
                Channels = new byte[4],
                Bins = new ulong[768],
                Under = new ulong[3],
                Over = new ulong[3],
            };
            int status = ViewHistogramNative(view, ref histogram, ref info, error, error.Length);
            refused = status == -1 ? Utf8(error) : null;
            if (status != -1)
            {
                Check(status, error);
            }
            return status == 0;
        }

        // Whether the held frame carries chunk `chunk`, and its value when it does.
        internal static bool ViewChunk(ulong view, string chunk, out double value)
        {
            EnsureLayout();
            if (chunk == null)
            {
                throw new ArgumentNullException("chunk");
            }
            var error = new byte[ErrorSize];
            var info = new FrameInfo { PixelFormat = new byte[36] };
            int carried;
            Check(ViewChunkNative(view, Encoding.UTF8.GetBytes(chunk + "\0"), out value, out carried,
                                  ref info, error, error.Length), error);
            return carried != 0;
        }

        // `kind` 0 is PNG, 1 raw bytes after a text header.
        internal static FrameInfo ViewSave(ulong view, string path, int kind)
        {
            EnsureLayout();
            if (path == null)
            {
                throw new ArgumentNullException("path");
            }
            var error = new byte[ErrorSize];
            var info = new FrameInfo { PixelFormat = new byte[36] };
            Check(ViewSaveNative(view, Encoding.UTF8.GetBytes(path + "\0"), kind, ref info, error,
                                 error.Length), error);
            return info;
        }

        internal static string Utf8(byte[] text)
        {
            if (text == null)
            {
                return "";
            }
            int length = Array.IndexOf(text, (byte)0);
            return Encoding.UTF8.GetString(text, 0, length < 0 ? text.Length : length);
        }

        private static byte[] Name(string feature)
        {
            if (feature == null)
            {
                throw new ArgumentNullException("feature");
            }
            return Encoding.UTF8.GetBytes(feature + "\0");
        }

        private static void Check(int status, byte[] error)
        {
            if (status == Gone)
            {
                throw new CameraGoneException();
            }
            if (status == Lost)
            {
                throw new CameraLostException("camera: " + Utf8(error));
            }
            if (status != 0)
            {
                throw new InvalidOperationException("camera: " + Utf8(error));
            }
        }
    }
}
