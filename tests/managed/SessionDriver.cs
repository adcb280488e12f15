using System;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;
using OrvixManaged;

/// <summary>
/// Drives camera sessions for the session tests, which call in through the runtime's API: each
/// session is known by a number, and what it reported is kept for the test to look at.
/// </summary>
public static class SessionDriver
{
    private static readonly object sync = new object();
    private static readonly Dictionary<int, Recorder> recorders = new Dictionary<int, Recorder>();
    private static int made;

    // A session on the host's camera at that address: the Camera part of a Camera, or the
    // GigECamera itself. While `holding`, the recorder keeps every frame it is given.
    public static int Start(long address, bool gige, bool holding)
    {
        ManagedCameraBase camera = gige ? (ManagedCameraBase)new ManagedGigECamera() : new ManagedCamera();
        camera.SetCamera(new IntPtr(address));
        var recorder = new Recorder(holding);
        recorder.Session = new CameraSession(camera, recorder);
        int id;
        lock (sync)
        {
            id = ++made;
            recorders[id] = recorder;
        }
        recorder.Session.Start();
        return id;
    }

    // A change through the session, as a control panel posts it: a feature of the table by its
    // standard name, a number or text as its type says.
    public static void Set(int id, string feature, string value)
    {
        FeatureDescription description = StandardFeatures.Find(feature);
        if (description == null || !description.Writable)
        {
            throw new ArgumentException("the driver cannot set " + feature);
        }
        bool text = description.Type == FeatureType.Enumeration || description.Type == FeatureType.String;
        Get(id).Session.Post(c =>
        {
            if (text)
            {
                c.SetText(feature, value);
            }
            else
            {
                c.SetNumber(feature, double.Parse(value, CultureInfo.InvariantCulture));
            }
        });
    }

    public static void Trigger(int id)
    {
        Get(id).Session.Trigger();
    }

    public static void Pause(int id)
    {
        Get(id).Session.Pause();
    }

    public static void Resume(int id)
    {
        Get(id).Session.Resume();
    }

    // A change that waits until Unblock, to keep the session's thread busy.
    public static void Block(int id)
    {
        Recorder r = Get(id);
        r.Gate.Reset();
        r.Session.Post(c => r.Gate.WaitOne());
    }

    public static void Unblock(int id)
    {
        Get(id).Gate.Set();
    }

    public static void Stop(int id)
    {
        Get(id).Session.Stop();
    }

    public static bool WaitFinished(int id, int milliseconds)
    {
        return Get(id).Session.WaitFinished(milliseconds);
    }

    public static bool WaitIdle(int id, int milliseconds)
    {
        return Get(id).Session.WaitIdle(milliseconds);
    }

    public static bool SettleAll(int milliseconds)
    {
        return CameraSession.SettleAll(milliseconds);
    }

    // Until the session has handed over at least `count` frames since it started.
    public static bool WaitFrames(int id, int count, int milliseconds)
    {
        return Get(id).WaitFrames(count, milliseconds);
    }

    public static int Frames(int id)
    {
        return Get(id).Frames;
    }

    // The newest frame as "<width>x<height> <format> <bytes> #<number> <frame id> <complete>".
    public static string LastFrame(int id)
    {
        return Get(id).LastFrame;
    }

    // The distinct buffers frames came in since the last call.
    public static int TakeBuffers(int id)
    {
        return Get(id).TakeBuffers();
    }

    // Hands back every frame the recorder kept, and keeps none from now on.
    public static void ReleaseHeld(int id)
    {
        Get(id).ReleaseHeld();
    }

    // Failures and losses reported, one a line, "failed: ...", "lost: ..." or "gone: ...".
    public static string Reports(int id)
    {
        return Get(id).Reports;
    }

    // What the last reading said of the host's acquisition: "acquiring" or "idle".
    public static string Acquisition(int id)
    {
        return Get(id).Acquisition;
    }

    // Whether every report came on one thread, not the one that started the session.
    public static bool OnSessionThread(int id)
    {
        return Get(id).OnSessionThread;
    }

    private static Recorder Get(int id)
    {
        lock (sync)
        {
            return recorders[id];
        }
    }

    private sealed class Recorder : ICameraSessionObserver
    {
        private readonly object sync = new object();
        private readonly HashSet<byte[]> buffers = new HashSet<byte[]>();
        private readonly List<CameraFrame> held = new List<CameraFrame>();
        private readonly List<string> reports = new List<string>();
        private bool holding;
        private int frames;
        private string last = "";
        private string acquisition = "";
        private readonly Thread starter = Thread.CurrentThread;
        private Thread reporter;
        private bool otherThread;

        public readonly ManualResetEvent Gate = new ManualResetEvent(true);
        public CameraSession Session;

        public Recorder(bool holding)
        {
            this.holding = holding;
        }

        public int Frames
        {
            get { lock (sync) { return frames; } }
        }

        public string LastFrame
        {
            get { lock (sync) { return last; } }
        }

        public string Reports
        {
            get { lock (sync) { return string.Join("\n", reports.ToArray()); } }
        }

        public string Acquisition
        {
            get { lock (sync) { return acquisition; } }
        }

        public bool OnSessionThread
        {
            get { lock (sync) { return reporter != null && reporter != starter && !otherThread; } }
        }

        public void SettingsRead(CameraSettings settings)
        {
            lock (sync)
            {
                Note();
                acquisition = settings.Acquiring ? "acquiring" : "idle";
            }
        }

        public void Failed(string message)
        {
            lock (sync)
            {
                Note();
                reports.Add("failed: " + message);
            }
        }

        public void Lost(string message)
        {
            lock (sync)
            {
                Note();
                reports.Add("lost: " + message);
            }
        }

        public void Gone(string message)
        {
            lock (sync)
            {
                Note();
                reports.Add("gone: " + message);
            }
        }

        public void Reconnected(SettingsReport replay)
        {
            lock (sync)
            {
                Note();
                reports.Add("reconnected: " + replay.Written.Length + " written");
            }
        }

        public void FrameArrived(CameraFrame frame)
        {
            lock (sync)
            {
                Note();
                frames++;
                buffers.Add(frame.Data);
                last = string.Format(CultureInfo.InvariantCulture, "{0}x{1} {2} {3} #{4} {5} {6}",
                                     frame.Width, frame.Height, frame.PixelFormat, frame.Length,
                                     frame.Number, frame.FrameId, frame.Complete ? 1 : 0);
                Monitor.PulseAll(sync);
                if (holding)
                {
                    held.Add(frame);
                    return;
                }
            }
            frame.Release();
        }

        public bool WaitFrames(int count, int milliseconds)
        {
            int deadline = Environment.TickCount + milliseconds;
            lock (sync)
            {
                while (frames < count)
                {
                    int left = deadline - Environment.TickCount;
                    if (left <= 0 || !Monitor.Wait(sync, left))
                    {
                        return frames >= count;
                    }
                }
                return true;
            }
        }

        public int TakeBuffers()
        {
            lock (sync)
            {
                int count = buffers.Count;
                buffers.Clear();
                return count;
            }
        }

        public void ReleaseHeld()
        {
            CameraFrame[] frames;
            lock (sync)
            {
                holding = false;
                frames = held.ToArray();
                held.Clear();
            }
            foreach (CameraFrame f in frames)
            {
                f.Release();
            }
        }

        // With sync held.
        private void Note()
        {
            if (reporter == null)
            {
                reporter = Thread.CurrentThread;
            }
            else if (reporter != Thread.CurrentThread)
            {
                otherThread = true;
            }
        }
    }
}
