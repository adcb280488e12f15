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
        // The frame is the observer's until it releases it; the session grabs no further frame
        // while the observer holds every buffer.
        void FrameArrived(CameraFrame frame);
    }

    /// <summary>
    /// A thread that makes every call on one camera, so that a slow or lost camera never holds
    /// up whoever shows it. It starts acquisition on an idle open camera, grabs frames, runs the
    /// posted changes in order and reads the settings back after each, and on Stop ends only
    /// the acquisition it started.
    /// </summary>
    public sealed class CameraSession
    {
        private const int RefreshMilliseconds = 1000;
        private const int Buffers = 2;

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
        private bool startedAcquisition;
        private int triggeredFrames;
        private long grabbed;
        private CameraSettings last;
        private int frameTimeout;
        private int callStarted;
        private int allowance;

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
        // what the camera made of it.
        public void Post(Action<ManagedCameraBase> job)
        {
            lock (sync)
            {
                jobs.Enqueue(job);
                Changed();
            }
        }

        // A change of format or geometry, which a camera refuses while it acquires: acquisition
        // stops around it and starts again.
        public void PostRestarting(Action<ManagedCameraBase> change)
        {
            Post(c =>
            {
                bool acquiring = c.IsAcquiring;
                if (acquiring)
                {
                    c.AcquisitionStop();
                }
                try
                {
                    change(c);
                }
                finally
                {
                    if (acquiring)
                    {
                        c.AcquisitionStart();
                    }
                }
            });
        }

        // One software trigger, and the one frame it makes.
        public void Trigger()
        {
            Post(c =>
            {
                c.TriggerSoftware();
                if (last != null && last.SoftwareTriggered)
                {
                    triggeredFrames++;
                }
            });
        }

        // What the session starts it stops again when it ends.
        public void StartAcquisition()
        {
            Post(c =>
            {
                if (!c.IsAcquiring)
                {
                    c.AcquisitionStart();
                    startedAcquisition = true;
                }
            });
        }

        public void StopAcquisition()
        {
            Post(c =>
            {
                c.AcquisitionStop();
                startedAcquisition = false;
            });
        }

        // Asks the thread to end; it stops the acquisition it started once its current call is
        // done. Never waits.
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

        // How long the call under way has been waiting for the camera beyond what it may take;
        // 0 when none is. A device answers a register access in well under a millisecond, so
        // seconds mean it is gone.
        public int StalledMilliseconds
        {
            get
            {
                int since = Volatile.Read(ref callStarted);
                return since == 0 ? 0 : Math.Max(1, Environment.TickCount - since - Volatile.Read(ref allowance));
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
            if (last == null || !last.Open || !last.Acquiring || lost)
            {
                return false;
            }
            if (free.Count == 0 && frames >= Buffers)
            {
                return false;
            }
            return !last.SoftwareTriggered || triggeredFrames > 0;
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
                    Run(() =>
                    {
                        Publish();
                        if (last != null && last.Open && !last.Acquiring && last.Has("AcquisitionStart"))
                        {
                            camera.AcquisitionStart();
                            startedAcquisition = true;
                            Publish();
                        }
                    });
                    Work();
                }
                if (startedAcquisition && !lost)
                {
                    // Only what this session started; a host's own acquisition goes on.
                    Run(camera.AcquisitionStop);
                }
            }
            finally
            {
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
                bool frameWanted;
                lock (sync)
                {
                    while (!stopping && jobs.Count == 0 && !WantFrame() &&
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
                }
                try
                {
                    if (job != null)
                    {
                        Run(() => job(camera));
                        Run(Publish);
                        refreshed = Environment.TickCount;
                    }
                    else if (frameWanted && Environment.TickCount - refreshed < RefreshMilliseconds)
                    {
                        Run(GrabOne, true);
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
        private void Run(Action calls, bool frameWait = false)
        {
            // A frame wait may take as long as the camera library waits for a frame.
            Volatile.Write(ref allowance, frameWait ? frameTimeout : 0);
            Volatile.Write(ref callStarted, Environment.TickCount | 1);
            try
            {
                calls();
            }
            catch (CameraLostException e)
            {
                Lose(e.Message);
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
                    catch (CameraLostException lostNow)
                    {
                        Lose(lostNow.Message);
                    }
                    catch (Exception)
                    {
                        // The failure above is what the observer hears of.
                    }
                }
            }
            finally
            {
                Volatile.Write(ref callStarted, 0);
            }
        }

        private void Lose(string message)
        {
            lock (sync)
            {
                lost = true;
                Changed();
            }
            Tell(() => observer.Lost(message));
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

        private void Publish()
        {
            CameraSettings s = CameraSettings.Read(camera);
            last = s;
            try
            {
                frameTimeout = camera.FrameTimeoutMilliseconds;
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception)
            {
                // The allowance read before still holds.
            }
            observer.SettingsRead(s);
        }

        private void GrabOne()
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
            long payload = camera.PayloadSize;
            if (frame.Data.Length != payload)
            {
                frame.Data = new byte[payload];
            }
            int written;
            try
            {
                written = camera.Grab(frame.Data);
            }
            catch (Exception)
            {
                Release(frame);
                throw;
            }
            if (triggeredFrames > 0)
            {
                triggeredFrames--;
            }
            frame.Length = written;
            frame.Width = (int)last.Width;
            frame.Height = (int)last.Height;
            frame.PixelFormat = last.PixelFormat;
            frame.Number = ++grabbed;
            observer.FrameArrived(frame);
        }
    }
}
