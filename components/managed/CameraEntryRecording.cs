using System;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvixManaged
{
    /// <summary>The entry's recordings of a bound camera.</summary>
    internal static partial class CameraEntry
    {
        // Drops' reasons and the detail: a few lines, cut rather than lost on Stop.
        private const int ReportTextSize = 8192;

        [StructLayout(LayoutKind.Sequential)]
        internal struct RecordingReport
        {
            public ulong FramesWritten;
            public ulong BytesWritten;
            public ulong FramesDropped;
            public int End;
        }

        [DllImport(Library, EntryPoint = "OrvixCamera_RecordStart")]
        private static extern int RecordStartNative(ulong token, byte[] directory, int format, out ulong recorder,
                                                    byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_RecordProgress")]
        private static extern int RecordProgressNative(ulong recorder, out RecordingReport report, byte[] text,
                                                       int textSize, out int needed, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_RecordStop")]
        private static extern int RecordStopNative(ulong recorder, out RecordingReport report, byte[] text,
                                                   int textSize, out int needed, byte[] error, int errorSize);

        internal static ulong RecordStart(ulong token, string directory, int format)
        {
            if (directory == null)
            {
                throw new ArgumentNullException("directory");
            }
            var error = new byte[ErrorSize];
            ulong recorder;
            Check(RecordStartNative(token, Encoding.UTF8.GetBytes(directory + "\0"), format, out recorder, error,
                                    error.Length), error);
            return recorder;
        }

        internal static RecordingReport RecordProgress(ulong recorder, out string text)
        {
            return Report(RecordProgressNative, recorder, out text);
        }

        internal static RecordingReport RecordStop(ulong recorder, out string text)
        {
            return Report(RecordStopNative, recorder, out text);
        }

        private delegate int ReportCall(ulong recorder, out RecordingReport report, byte[] text, int textSize,
                                        out int needed, byte[] error, int errorSize);

        private static RecordingReport Report(ReportCall call, ulong recorder, out string text)
        {
            var error = new byte[ErrorSize];
            var buffer = new byte[ReportTextSize];
            RecordingReport report;
            int needed;
            Check(call(recorder, out report, buffer, buffer.Length, out needed, error, error.Length), error);
            text = needed <= buffer.Length ? Utf8(buffer) : "";
            return report;
        }
    }
}
