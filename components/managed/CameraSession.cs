using System;
using System.Collections.Generic;
using System.Threading;

namespace OrvixManaged
{
    /// <summary>
    /// One frame as the camera sent it: Length bytes of Data, and what they hold. The buffer goes
    /// back to its session with Release and is filled again with a later frame.
    /// </summary>
    public sealed class CameraFrame
    {
        private readonly CameraSession owner;

        internal CameraFrame(CameraSession owner)
        {
            this.owner = owner;
            Data = new byte[0];
            PixelFormat = "";
        }

        public byte[] Data { get; internal set; }

        public int Length { get; internal set; }

        public int Width { get; internal set; }

        public int Height { get; internal set; }

        // As the camera names it: "Mono8", "Mono16", "RGB8", ...
        public string PixelFormat { get; internal set; }

        // Counts the frames of the session, from 1.
        public long Number { get; internal set; }

        // The camera's own number of the frame.
        public long FrameId { get; internal set; }

        // Whether the transport delivered every byte of it.
        public bool Complete { get; internal set; }

        // Frames the view passed over so far, because newer ones came first.
        public long Skipped { get; internal set; }

        // The view the frame came through, which holds it until the session's next frame: its
        // Convert, ReadPixel, Histogram and Save read it without a copy.
        public CameraView View { get; internal set; }

        public void Release()
        {
            owner.Release(this);
        }
    }

    /// <summary>
    /// What a session reports, always on its own thread; an observer that shows it elsewhere
    /// passes it on itself. An exception from SettingsRead or FrameArrived is reported back
    /// through Failed.
    /// </summary>
    public interface ICameraSessionObserver
    {
        void SettingsRead(CameraSettings settings);
        void Failed(string message);
        // The camera no longer answers; the session has ended its work.
        void Lost(string message);
        // The host destroyed the camera object; the session has ended its work.
        void Gone(string message);
        // The lost camera was opened again (Reconnect), with its settings written back.
        void Reconnected(SettingsReport replay);
        // The frame is the observer's until it releases it; the session takes no further frame
        // while the observer holds every buffer.
        void FrameArrived(CameraFrame frame);
    }

    /// <summary>
    /// A thread that makes every call on one camera, so that a slow or lost camera never holds
    /// up whoever shows it. Its frames come from a live view it keeps open while it runs, beside
    /// the host's own acquisition, which it never starts or stops; it runs the posted changes in
    /// order and reads the settings back after each. A camera is lost only when the camera
    /// library says so: slow frames, or a trigger that never comes, are no failure.
    /// </summary>
    public sealed class CameraSession
    {
        private const int RefreshMilliseconds = 1000;
        // Each frame wait is short, so that Stop and posted changes are taken up promptly
        // whatever the frame period.
        private const int FrameWaitMilliseconds = 50;
        private const int Buffers = 2;
        // A free-running stream that has gone quiet may be a device that died: a settings read
        // then would wait out the transport's retries (seconds) before the loss could be shown,
        // while the camera library's own probe of the quiet stream says so within about two
        // seconds. So the periodic read waits, up to this long, for frames to come again.
        private const int QuietDeferMilliseconds = 3000;
        private const int QuietMilliseconds = 200;
        // While frames come at least this often, the periodic reading is made a few features at
        // a time between them: read at once it would take tens of round trips to the device,
        // long enough for the view to pass over frames.
        private const int SteppedMilliseconds = 40;
        private const int FeaturesPerStep = 4;

        // Sessions with work asked of them and not yet done, for SettleAll.
        private static readonly object settleSync = new object();
        private static int unsettled;

        private readonly object sync = new object();
        private readonly Queue<Action<ManagedCameraBase>> jobs = new Queue<Action<ManagedCameraBase>>();
        private readonly Stack<CameraFrame> free = new Stack<CameraFrame>();
        private readonly ManagedCameraBase camera;
        private readonly ICameraSessionObserver observer;
        private readonly Thread thread;
        private bool started;
        private bool stopping;
        // Until the first reading is reported.
        private bool busy = true;
        private bool lost;
        private bool finished;
        private bool counted;
        private int frames;
        // Session thread only.
        private CameraView view;
        private bool paused;
        private long handedOver;
        private CameraSettings last;
        // Read again after each change, which may make other formats available.
        private string[] pixelFormats;
        private Dictionary<string, string[]> entries;
        private Dictionary<string, double> increments;
        private string[] alsoRead;
        // The periodic reading under way between frames; null when none is.
        private CameraSettings reading;
        private int lastFrameAt;
        private bool copiesFrames = true;
        private bool reconnectFirst;
        // Asks, beside the session's thread, whether the device is known lost: a call of the
        // session's that waits out the transport's retries does not hold the news up.
        private const int WatchMilliseconds = 200;
        private Thread watch;
        private bool watchEnds;
        // A drawing asked for between frames; with sync held.
        private Action<CameraView> redraw;

        public CameraSession(ManagedCameraBase camera, ICameraSessionObserver observer)
        {
            if (camera == null)
            {
                throw new ArgumentNullException("camera");
            }
            if (observer == null)
            {
                throw new ArgumentNullException("observer");
            }
            this.camera = camera;
            this.observer = observer;
            thread = new Thread(Loop);
            // Unnamed: the runtime keeps a named thread's native name after the thread has ended.
            thread.IsBackground = true;
        }

        public ManagedCameraBase Camera
        {
            get { return camera; }
        }

        public void Start()
        {
            lock (sync)
            {
                if (started)
                {
                    throw new InvalidOperationException("the camera session has started already");
                }
                started = true;
                Changed();
            }
            thread.Start();
        }

        // Queues a change; the session then reads the settings back, so that the observer sees
        // what the camera made of it. Format and geometry too: while only views stream, the
        // camera library pauses the stream around such a write itself.
        public void Post(Action<ManagedCameraBase> job)
        {
            lock (sync)
            {
                jobs.Enqueue(job);
                Changed();
            }
        }

        // Whether each frame's bytes are copied into CameraFrame.Data; without, Data stays empty
        // (Length still tells the frame's size) and the observer reads the frame through
        // CameraFrame.View. Set before Start.
        public bool CopiesFrames
        {
            get { return copiesFrames; }
            set
            {
                lock (sync)
                {
                    if (started)
                    {
                        throw new InvalidOperationException("the camera session has started already");
                    }
                    copiesFrames = value;
                }
            }
        }

        // Features beyond the feature table that each settings reading reads too, by the
        // device's own names (CameraSettings.Text, Number, Minimum, Maximum; Missing with the
        // reason for one the device lacks). Set before Start.
        public string[] AlsoRead
        {
            set
            {
                lock (sync)
                {
                    if (started)
                    {
                        throw new InvalidOperationException("the camera session has started already");
                    }
                    alsoRead = value;
                }
            }
        }

        // The session opens a lost camera again before anything else (ManagedCameraBase.Reconnect)
        // and tells the observer how its settings were written back. Set before Start.
        public bool ReconnectFirst
        {
            set
            {
                lock (sync)
                {
                    if (started)
                    {
                        throw new InvalidOperationException("the camera session has started already");
                    }
                    reconnectFirst = value;
                }
            }
        }

        // Runs `draw` on the session's thread with its open view, between frames, and without
        // reading the settings back: for an observer that shows the held frame anew (another
        // zoom, say) when no frame may come. Only the newest request runs; none while the view
        // is closed.
        public void Redraw(Action<CameraView> draw)
        {
            lock (sync)
            {
                redraw = draw;
                Monitor.PulseAll(sync);
            }
        }

        // One software trigger; the frame it makes comes through the view.
        public void Trigger()
        {
            Post(c => c.TriggerSoftware());
        }

        // Pauses the session's own view (no frames, and the camera stops streaming unless the
        // host acquires or another view streams); the host's acquisition is untouched.
        public void Pause()
        {
            Post(c =>
            {
                paused = true;
                CloseView();
            });
        }

        public void Resume()
        {
            Post(c =>
            {
                paused = false;
                OpenView();
            });
        }

        // Asks the thread to end; it closes its view once its current call is done. Never
        // waits.
        public void Stop()
        {
            lock (sync)
            {
                stopping = true;
                Changed();
            }
        }

        // Until the thread has ended; false when the time ran out first.
        public bool WaitFinished(int milliseconds)
        {
            lock (sync)
            {
                return WaitFor(() => finished, milliseconds);
            }
        }

        // Until no queued change is left or being made; false when the time ran out first.
        public bool WaitIdle(int milliseconds)
        {
            lock (sync)
            {
                return WaitFor(() => finished || lost || (jobs.Count == 0 && !busy), milliseconds);
            }
        }

        // For the tests: waits until every session has made its queued changes and every stopped
        // one has ended. False when the time ran out first.
        public static bool SettleAll(int milliseconds)
        {
            int deadline = Environment.TickCount + milliseconds;
            lock (settleSync)
            {
                while (unsettled > 0)
                {
                    int left = deadline - Environment.TickCount;
                    if (left <= 0 || !Monitor.Wait(settleSync, left))
                    {
                        return unsettled == 0;
                    }
                }
                return true;
            }
        }

        internal void Release(CameraFrame frame)
        {
            lock (sync)
            {
                if (!finished)
                {
                    free.Push(frame);
                    Changed();
                }
            }
        }

        // With sync held: wakes the waiters and keeps the count of unsettled sessions.
        private void Changed()
        {
            Monitor.PulseAll(sync);
            bool now = started && !finished && (stopping || (!lost && (busy || jobs.Count > 0)));
            if (now != counted)
            {
                counted = now;
                lock (settleSync)
                {
                    unsettled += now ? 1 : -1;
                    Monitor.PulseAll(settleSync);
                }
            }
        }

        // With sync held.
        private bool WaitFor(Func<bool> done, int milliseconds)
        {
            int deadline = Environment.TickCount + milliseconds;
            while (!done())
            {
                int left = deadline - Environment.TickCount;
                if (left <= 0 || !Monitor.Wait(sync, left))
                {
                    return done();
                }
            }
            return true;
        }

        // With sync held.
        private bool WantFrame()
        {
            if (view == null || last == null || !last.Open || lost)
            {
                return false;
            }
            return free.Count > 0 || frames < Buffers;
        }

        private void Loop()
        {
            try
            {
                bool stopFirst;
                lock (sync)
                {
                    stopFirst = stopping;
                }
                if (!stopFirst)
                {
                    if (reconnectFirst)
                    {
                        Reconnect();
                    }
                    if (!lost)
                    {
                        watch = new Thread(Watch) { IsBackground = true };
                        watch.Start();
                        Run(() =>
                        {
                            OpenView();
                            Publish();
                        });
                        Work();
                    }
                }
            }
            finally
            {
                if (watch != null)
                {
                    lock (sync)
                    {
                        watchEnds = true;
                        Monitor.PulseAll(sync);
                    }
                    watch.Join();
                }
                CloseView();
                lock (sync)
                {
                    finished = true;
                    free.Clear();
                    Changed();
                }
            }
        }

        private void Work()
        {
            int refreshed = Environment.TickCount;
            lock (sync)
            {
                busy = false;
                Changed();
            }
            while (!lost)
            {
                Action<ManagedCameraBase> job = null;
                Action<CameraView> draw;
                bool frameWanted;
                lock (sync)
                {
                    while (!stopping && jobs.Count == 0 && !WantFrame() && redraw == null &&
                           Environment.TickCount - refreshed < RefreshMilliseconds)
                    {
                        Monitor.Wait(sync, Math.Max(1, RefreshMilliseconds - (Environment.TickCount - refreshed)));
                    }
                    if (stopping)
                    {
                        return;
                    }
                    if (jobs.Count > 0)
                    {
                        job = jobs.Dequeue();
                        busy = true;
                        Changed();
                    }
                    frameWanted = WantFrame();
                    draw = redraw;
                    redraw = null;
                }
                if (draw != null && view != null)
                {
                    CameraView drawn = view;
                    Run(() => draw(drawn));
                }
                try
                {
                    if (job != null)
                    {
                        Run(() => job(camera));
                        pixelFormats = null;
                        reading = null;
                        Run(Publish);
                        refreshed = Environment.TickCount;
                    }
                    else if (frameWanted && Environment.TickCount - refreshed < RefreshMilliseconds)
                    {
                        Run(TakeFrame);
                    }
                    else if (frameWanted && StreamQuiet())
                    {
                        Run(TakeFrame);
                    }
                    else if (frameWanted &&
                             (reading != null || Environment.TickCount - lastFrameAt < SteppedMilliseconds))
                    {
                        Run(TakeFrame);
                        if (StepReading())
                        {
                            refreshed = Environment.TickCount;
                        }
                    }
                    else
                    {
                        Run(Publish);
                        refreshed = Environment.TickCount;
                    }
                }
                finally
                {
                    lock (sync)
                    {
                        busy = false;
                        Changed();
                    }
                }
            }
        }

        // Runs camera calls; their failures go to the observer, never up the session's stack.
        private void Run(Action calls)
        {
            try
            {
                calls();
            }
            catch (CameraGoneException e)
            {
                Lose(e.Message, true);
            }
            catch (CameraLostException e)
            {
                Lose(e.Message, false);
            }
            catch (Exception e)
            {
                Tell(() => observer.Failed(e.Message));
                if (last != null && !lost)
                {
                    try
                    {
                        Publish();
                    }
                    catch (CameraGoneException goneNow)
                    {
                        Lose(goneNow.Message, true);
                    }
                    catch (CameraLostException lostNow)
                    {
                        Lose(lostNow.Message, false);
                    }
                    catch (Exception)
                    {
                        // The failure above is what the observer hears of.
                    }
                }
            }
        }

        // A camera that does not answer yet stays lost, with the reason.
        private void Reconnect()
        {
            SettingsReport replay;
            try
            {
                replay = camera.Reconnect();
            }
            catch (CameraGoneException e)
            {
                Lose(e.Message, true);
                return;
            }
            catch (Exception e)
            {
                Lose("it does not answer yet (" + e.Message + ")", false);
                return;
            }
            Tell(() => observer.Reconnected(replay));
        }

        // Session thread only.
        private void Lose(string message, bool gone)
        {
            TellLost(message, gone);
            // After the report: letting go of a lost device's stream may take seconds.
            CloseView();
        }

        // Once per session, from its thread or the watch's; Changed wakes the session's loop.
        private void TellLost(string message, bool gone)
        {
            lock (sync)
            {
                if (lost || stopping)
                {
                    return;
                }
                lost = true;
                Changed();
            }
            if (gone)
            {
                Tell(() => observer.Gone(message));
            }
            else
            {
                Tell(() => observer.Lost(message));
            }
        }

        // The watch's thread, until the session ends or the camera is lost. The session's own
        // thread closes the view once its call returns.
        private void Watch()
        {
            while (WatchOnce())
            {
            }
        }

        private bool WatchOnce()
        {
            lock (sync)
            {
                // Other changes wake the session's lock too: the watch keeps its own pace.
                int start = Environment.TickCount;
                int left = WatchMilliseconds;
                while (!watchEnds && !lost && !stopping && left > 0)
                {
                    Monitor.Wait(sync, left);
                    left = WatchMilliseconds - (Environment.TickCount - start);
                }
                if (watchEnds || lost || stopping)
                {
                    return false;
                }
            }
            try
            {
                camera.RequireLive();
            }
            catch (CameraGoneException e)
            {
                TellLost(e.Message, true);
            }
            catch (CameraLostException e)
            {
                TellLost(e.Message, false);
            }
            catch (Exception)
            {
                // Unbound: the session's own calls say so.
            }
            return true;
        }

        // An observer's failure while it hears of one cannot be reported anywhere.
        private static void Tell(Action report)
        {
            try
            {
                report();
            }
            catch (Exception)
            {
            }
        }

        private void OpenView()
        {
            if (view == null && !paused)
            {
                view = camera.OpenView();
                lastFrameAt = Environment.TickCount;
            }
        }

        // Session thread only: frames should be coming on their own and have not for a while.
        private bool StreamQuiet()
        {
            if (view == null || last == null || !last.Open || last.TriggerMode)
            {
                return false;
            }
            double rate = last.Number(StandardFeatures.AcquisitionFrameRate);
            int expected = rate > 0 ? (int)Math.Min(QuietDeferMilliseconds, 2000 / rate) : 0;
            int since = Environment.TickCount - lastFrameAt;
            return since > Math.Max(QuietMilliseconds, expected) && since < QuietDeferMilliseconds;
        }

        private void CloseView()
        {
            CameraView v = view;
            view = null;
            if (v != null)
            {
                v.Dispose();
            }
        }

        private void Publish()
        {
            Finish(CameraSettings.Read(camera, alsoRead));
        }

        // One step of the periodic reading; true once it has ended, reported or failed.
        private bool StepReading()
        {
            CameraSettings r = reading;
            reading = null;
            Run(() =>
            {
                if (r == null)
                {
                    r = CameraSettings.Begin(camera, alsoRead);
                }
                if (r.Continue(camera, FeaturesPerStep))
                {
                    Finish(r);
                }
                else
                {
                    reading = r;
                }
            });
            return reading == null;
        }

        private void Finish(CameraSettings s)
        {
            s.Paused = paused;
            if (pixelFormats == null)
            {
                entries = new Dictionary<string, string[]>();
                increments = new Dictionary<string, double>();
                CameraSettings.ReadTree(camera, entries, increments);
                string[] formats;
                pixelFormats = entries.TryGetValue(StandardFeatures.PixelFormat, out formats) ? formats : new string[0];
            }
            s.PixelFormats = pixelFormats;
            foreach (KeyValuePair<string, string[]> e in entries)
            {
                s.Entries[e.Key] = e.Value;
            }
            foreach (KeyValuePair<string, double> e in increments)
            {
                s.Increments[e.Key] = e.Value;
            }
            s.Stream = camera.StreamStatistics();
            last = s;
            observer.SettingsRead(s);
        }

        private void TakeFrame()
        {
            CameraFrame frame;
            lock (sync)
            {
                if (free.Count > 0)
                {
                    frame = free.Pop();
                }
                else
                {
                    frame = new CameraFrame(this);
                    frames++;
                }
            }
            ViewFrame got;
            bool copied;
            try
            {
                // Room for a frame of the size the camera last said, so that none is missed.
                long payload = copiesFrames ? last.Integer(StandardFeatures.PayloadSize) : 0;
                if (payload > 0 && frame.Data.Length != payload)
                {
                    frame.Data = new byte[payload];
                }
                got = view.Next(FrameWaitMilliseconds, copiesFrames ? frame.Data : null);
                copied = got.Size > 0 && (!copiesFrames || got.Size <= frame.Data.Length);
                if (copiesFrames && got.Size > frame.Data.Length)
                {
                    // Larger than the camera said: that one is passed over, the next fits.
                    frame.Data = new byte[got.Size];
                }
            }
            catch (Exception)
            {
                Release(frame);
                throw;
            }
            if (!copied)
            {
                Release(frame);
                return;
            }
            frame.Length = (int)got.Size;
            frame.Width = got.Width;
            frame.Height = got.Height;
            frame.PixelFormat = got.PixelFormat;
            frame.FrameId = got.FrameId;
            frame.Complete = got.Complete;
            frame.Skipped = got.Skipped;
            frame.View = view;
            frame.Number = ++handedOver;
            lastFrameAt = Environment.TickCount;
            observer.FrameArrived(frame);
        }
    }
}
