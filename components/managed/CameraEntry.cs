using System;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvixManaged
{
    /// <summary>
    /// The camera library's native entry points. The runtime tries the file name as given in
    /// this module's own directory first, where the library is installed beside it.
    /// </summary>
    internal static class CameraEntry
    {
        private const string Library = "OrvixCameraEntryd_v110.dll";
        private const int ErrorSize = 512;
        private const int TextSize = 256;

        internal const int KindCamera = 0;
        internal const int KindGigECamera = 1;

        internal const int ExposureTime = 0;
        internal const int ExposureTimeMin = 1;
        internal const int ExposureTimeMax = 2;
        internal const int Gain = 3;
        internal const int GainMin = 4;
        internal const int GainMax = 5;
        internal const int DeviceTemperature = 6;
        internal const int Width = 7;
        internal const int Height = 8;
        internal const int OffsetX = 9;
        internal const int OffsetY = 10;
        internal const int WidthMax = 11;
        internal const int HeightMax = 12;
        internal const int AcquisitionFrameRate = 13;
        internal const int BlackLevel = 14;
        internal const int Gamma = 15;
        internal const int ReverseX = 16;
        internal const int ReverseY = 17;
        internal const int TriggerMode = 18;
        internal const int IsAcquiring = 19;
        internal const int PayloadSize = 20;
        internal const int IsOpen = 21;
        internal const int FrameCount = 22;
        internal const int PacketSize = 23;
        internal const int FrameTimeout = 24;

        internal const int ModelName = 0;
        internal const int SerialNumber = 1;
        internal const int UserId = 2;
        internal const int VendorName = 3;
        internal const int IpAddress = 4;
        internal const int PixelFormat = 5;
        internal const int AcquisitionMode = 6;
        internal const int TriggerSource = 7;
        internal const int MacAddress = 8;

        internal const int AcquisitionStart = 0;
        internal const int AcquisitionStop = 1;
        internal const int TriggerSoftware = 2;

        private const int Lost = -2;

        [DllImport(Library, EntryPoint = "OrvixCamera_GetNumber")]
        private static extern int GetNumberNative(IntPtr part, int kind, int feature, out double value,
                                                  byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_SetNumber")]
        private static extern int SetNumberNative(IntPtr part, int kind, int feature, double value,
                                                  byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_GetText")]
        private static extern int GetTextNative(IntPtr part, int kind, int feature, byte[] buffer,
                                                int bufferSize, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_SetText")]
        private static extern int SetTextNative(IntPtr part, int kind, int feature, byte[] value,
                                                byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_Execute")]
        private static extern int ExecuteNative(IntPtr part, int kind, int command, byte[] error,
                                                int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_Grab")]
        private static extern int GrabNative(IntPtr part, int kind, byte[] buffer, long size,
                                             out long written, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_GetGuid")]
        private static extern int GetGuidNative(IntPtr part, int kind, uint[] words, byte[] error,
                                                int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_HasFeature")]
        private static extern int HasFeatureNative(IntPtr part, int kind, byte[] feature, out int has,
                                                   byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_Discover")]
        private static extern int DiscoverNative(byte[] buffer, int bufferSize, out int needed,
                                                 byte[] error, int errorSize);

        private static int answered;

        // Makes sure the entry can be loaded, before a camera is bound to a wrapper: a host that
        // connects a camera hears then, and which file was looked for where, rather than meeting
        // a window that cannot read its camera.
        internal static void EnsureLoaded()
        {
            if (System.Threading.Volatile.Read(ref answered) == 1)
            {
                return;
            }
            try
            {
                int has;
                HasFeatureNative(IntPtr.Zero, KindCamera, new byte[1], out has, null, 0);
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

        internal static bool HasFeature(IntPtr part, int kind, string feature)
        {
            var error = new byte[ErrorSize];
            int has;
            byte[] name = Encoding.UTF8.GetBytes(feature + "\0");
            Check(HasFeatureNative(part, kind, name, out has, error, error.Length), error);
            return has != 0;
        }

        // The discovery list's lines; a list longer than the first guess is asked for again.
        internal static string Discover()
        {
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

        internal static double GetNumber(IntPtr part, int kind, int feature)
        {
            var error = new byte[ErrorSize];
            double value;
            Check(GetNumberNative(part, kind, feature, out value, error, error.Length), error);
            return value;
        }

        internal static void SetNumber(IntPtr part, int kind, int feature, double value)
        {
            var error = new byte[ErrorSize];
            Check(SetNumberNative(part, kind, feature, value, error, error.Length), error);
        }

        internal static string GetText(IntPtr part, int kind, int feature)
        {
            var error = new byte[ErrorSize];
            var buffer = new byte[TextSize];
            Check(GetTextNative(part, kind, feature, buffer, buffer.Length, error, error.Length), error);
            return Utf8(buffer);
        }

        internal static void SetText(IntPtr part, int kind, int feature, string value)
        {
            var error = new byte[ErrorSize];
            byte[] text = Encoding.UTF8.GetBytes(value + "\0");
            Check(SetTextNative(part, kind, feature, text, error, error.Length), error);
        }

        internal static void Execute(IntPtr part, int kind, int command)
        {
            var error = new byte[ErrorSize];
            Check(ExecuteNative(part, kind, command, error, error.Length), error);
        }

        internal static int Grab(IntPtr part, int kind, byte[] buffer)
        {
            var error = new byte[ErrorSize];
            long written;
            Check(GrabNative(part, kind, buffer, buffer == null ? 0 : buffer.Length, out written,
                             error, error.Length), error);
            return (int)written;
        }

        internal static ManagedZetGuid GetGuid(IntPtr part, int kind)
        {
            var error = new byte[ErrorSize];
            var words = new uint[4];
            Check(GetGuidNative(part, kind, words, error, error.Length), error);
            return new ManagedZetGuid(words[0], words[1], words[2], words[3]);
        }

        private static void Check(int status, byte[] error)
        {
            if (status == Lost)
            {
                throw new CameraLostException("camera: " + Utf8(error));
            }
            if (status != 0)
            {
                throw new InvalidOperationException("camera: " + Utf8(error));
            }
        }

        private static string Utf8(byte[] text)
        {
            int length = Array.IndexOf(text, (byte)0);
            return Encoding.UTF8.GetString(text, 0, length < 0 ? text.Length : length);
        }
    }
}
