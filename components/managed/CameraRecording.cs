using System;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;

namespace OrvixManaged
{
    /// <summary>How a recording ended, as the camera library counts it.</summary>
    public enum RecordingEnd
    {
        Running,
        Asked,
        FrameLimit,
        TimeLimit,
        DiskFull,
        WriteError,
        CameraLost,
    }

    /// <summary>What a recording has written and dropped so far, or in all once stopped.</summary>
    public sealed class RecordingProgress
    {
        public long FramesWritten { get; internal set; }
        public long BytesWritten { get; internal set; }
        public long FramesDropped { get; internal set; }
        // Each reason frames were dropped for, with its count.
        public KeyValuePair<string, long>[] Drops { get; internal set; }
        public RecordingEnd End { get; internal set; }
        public string Detail { get; internal set; }

        internal static RecordingProgress From(CameraEntry.RecordingReport r, string text)
        {
            var drops = new List<KeyValuePair<string, long>>();
            string[] lines = text.Split('\n');
            for (int i = 0; i + 1 < lines.Length; i++)
            {
                int tab = lines[i].IndexOf('\t');
                long count;
                if (tab > 0 && long.TryParse(lines[i].Substring(0, tab), NumberStyles.None, CultureInfo.InvariantCulture, out count))
                {
                    drops.Add(new KeyValuePair<string, long>(lines[i].Substring(tab + 1), count));
                }
            }
            return new RecordingProgress
            {
                FramesWritten = (long)r.FramesWritten,
                BytesWritten = (long)r.BytesWritten,
                FramesDropped = (long)r.FramesDropped,
                Drops = drops.ToArray(),
                End = (RecordingEnd)r.End,
                Detail = lines[lines.Length - 1],
            };
        }
    }

    /// <summary>
    /// A recording of one camera into a directory, the camera library's recorder: another
    /// consumer of the camera's stream, which takes no frame from the host or a view. Stop ends
    /// it; one never stopped ends when collected.
    /// </summary>
    public sealed class CameraRecording : IDisposable
    {
        // The entry's handle; 0 once stopped.
        private long recorder;

        private CameraRecording(ulong recorder)
        {
            this.recorder = (long)recorder;
        }

        ~CameraRecording()
        {
            ulong handle = (ulong)Interlocked.Exchange(ref recorder, 0);
            if (handle != 0)
            {
                string ignored;
                try
                {
                    CameraEntry.RecordStop(handle, out ignored);
                }
                catch (Exception)
                {
                    // Stopped anyway; nobody is left to tell.
                }
            }
        }

        public const int Raw = 0, Png = 1, Tiff = 2;

        // Starts recording `camera` into `directory` (new, or empty), frames as `format` (Raw,
        // Png or Tiff). Fails as the camera library's StartRecording does.
        public static CameraRecording Start(ManagedCameraBase camera, string directory, int format)
        {
            if (camera == null)
            {
                throw new ArgumentNullException("camera");
            }
            var started = new CameraRecording(CameraEntry.RecordStart(camera.Token(), directory, format));
            GC.KeepAlive(camera);
            return started;
        }

        public bool Stopped
        {
            get { return Interlocked.Read(ref recorder) == 0; }
        }

        public RecordingProgress Progress()
        {
            long handle = Interlocked.Read(ref recorder);
            if (handle == 0)
            {
                throw new ObjectDisposedException("CameraRecording");
            }
            string text;
            CameraEntry.RecordingReport r = CameraEntry.RecordProgress((ulong)handle, out text);
            GC.KeepAlive(this);
            return RecordingProgress.From(r, text);
        }

        // Waits for the frames queued to be written; the final report.
        public RecordingProgress Stop()
        {
            ulong handle = (ulong)Interlocked.Exchange(ref recorder, 0);
            if (handle == 0)
            {
                throw new ObjectDisposedException("CameraRecording");
            }
            GC.SuppressFinalize(this);
            string text;
            CameraEntry.RecordingReport r = CameraEntry.RecordStop(handle, out text);
            return RecordingProgress.From(r, text);
        }

        public void Dispose()
        {
            if (!Stopped)
            {
                Stop();
            }
        }
    }
}
