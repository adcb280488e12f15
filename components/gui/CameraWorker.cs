using System;
using System.Collections.Generic;
using System.Drawing;
using System.Drawing.Imaging;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// What the window shows of a camera: every feature's value and range as the device left it,
    /// and for each feature it lacks, why.
    /// </summary>
    internal sealed class CameraSettings
    {
        public readonly Dictionary<string, string> Missing = new Dictionary<string, string>();
        public bool Open, Acquiring, GainRaw;
        public string Kind = "", Vendor = "", Model = "", Serial = "", UserId = "", Guid = "";
        public string Ip = "", Mac = "", PixelFormat = "", AcquisitionMode = "", TriggerSource = "";
        public double Temperature, Exposure, ExposureMin, ExposureMax, Gain, GainMin, GainMax;
        public double FrameRate, BlackLevel, Gamma;
        public long Width, Height, OffsetX, OffsetY, WidthMax, HeightMax, PacketSize;
        public bool ReverseX, ReverseY, TriggerMode;
        public bool Gige;

        public bool Has(string feature)
        {
            return !Missing.ContainsKey(feature);
        }

        // Reads every feature group; a feature the device lacks, or cannot read now, is noted
        // with the reason instead. A lost device throws.
        public static CameraSettings Read(ManagedCameraBase c)
        {
            var s = new CameraSettings();
            s.Kind = c.KindName;
            s.Guid = c.Guid.ToString();
            s.Open = c.IsOpen;
            s.Acquiring = c.IsAcquiring;
            s.Vendor = c.VendorName;
            s.Model = c.ModelName;
            s.Serial = c.SerialNumber;
            s.Read("DeviceUserID", c, () => s.UserId = c.UserId);
            s.Read("DeviceTemperature", c, () => s.Temperature = c.DeviceTemperature);
            s.Read("ExposureTime", c, () =>
            {
                s.Exposure = c.ExposureTime;
                s.ExposureMin = c.ExposureTimeMin;
                s.ExposureMax = c.ExposureTimeMax;
            });
            bool raw = false;
            s.Read("Gain", c, () =>
            {
                raw = !c.HasFeature("Gain");
                s.Gain = c.Gain;
                s.GainMin = c.GainMin;
                s.GainMax = c.GainMax;
            }, "GainRaw");
            s.GainRaw = raw;
            s.Read("PixelFormat", c, () => s.PixelFormat = c.PixelFormat);
            s.Read("WidthMax", c, () =>
            {
                s.WidthMax = c.WidthMax;
                s.HeightMax = c.HeightMax;
            });
            s.Read("Width", c, () => s.Width = c.Width);
            s.Read("Height", c, () => s.Height = c.Height);
            s.Read("OffsetX", c, () => s.OffsetX = c.OffsetX);
            s.Read("OffsetY", c, () => s.OffsetY = c.OffsetY);
            s.Read("ReverseX", c, () => s.ReverseX = c.ReverseX);
            s.Read("ReverseY", c, () => s.ReverseY = c.ReverseY);
            s.Read("AcquisitionMode", c, () => s.AcquisitionMode = c.AcquisitionMode);
            s.Read("AcquisitionFrameRate", c, () => s.FrameRate = c.AcquisitionFrameRate);
            s.Read("AcquisitionStart", c, () => { });
            s.Read("TriggerMode", c, () => s.TriggerMode = c.TriggerMode);
            s.Read("TriggerSource", c, () => s.TriggerSource = c.TriggerSource);
            s.Read("TriggerSoftware", c, () => { });
            s.Read("BlackLevel", c, () => s.BlackLevel = c.BlackLevel);
            s.Read("Gamma", c, () => s.Gamma = c.Gamma);
            var gige = c as ManagedGigECamera;
            s.Gige = gige != null;
            if (gige != null)
            {
                s.Read("GevCurrentIPAddress", c, () => s.Ip = gige.IpAddress);
                s.Read("GevDeviceMACAddress", c, () => s.Mac = gige.MacAddress);
                s.Read("GevSCPSPacketSize", c, () => s.PacketSize = gige.PacketSize);
            }
            return s;
        }

        private void Read(string feature, ManagedCameraBase c, Action read, string alternative = null)
        {
            try
            {
                if (!c.HasFeature(feature) && (alternative == null || !c.HasFeature(alternative)))
                {
                    Missing[feature] = "this camera has no " + feature;
                    return;
                }
                read();
            }
            catch (CameraLostException)
            {
                throw;
            }
            catch (Exception e)
            {
                Missing[feature] = e.Message;
            }
        }
    }

    /// <summary>
    /// The window's way to post to its window thread while its handle lives. The window closes
    /// it before its handle goes, so a worker never posts to a destroyed window.
    /// </summary>
    internal sealed class WindowGate
    {
        private readonly object sync = new object();
        private System.Windows.Forms.Control target;

        public void Open(System.Windows.Forms.Control control)
        {
            lock (sync)
            {
                target = control;
            }
        }

        public void Close()
        {
            lock (sync)
            {
                target = null;
            }
        }

        public bool Post(Action action)
        {
            lock (sync)
            {
                if (target == null)
                {
                    return false;
                }
                target.BeginInvoke(action);
                return true;
            }
        }
    }

    /// <summary>What the worker reports to its window, on the window thread.</summary>
    internal interface ICameraView
    {
        void ShowSettings(CameraSettings settings);
        void ShowFailure(string message);
        void ShowLost(string message);
        // The bitmap is the view's until it hands it back with Release.
        void ShowFrame(Bitmap frame);
    }

    /// <summary>
    /// One thread per shown window that makes every call on its camera, so that a slow or lost
    /// camera never holds up the window thread. It starts acquisition on an idle open camera,
    /// grabs and converts frames for the live image, runs the window's changes in order, and
    /// on Stop ends only the acquisition it started.
    /// </summary>
    internal sealed class CameraWorker
    {
        private const int RefreshMilliseconds = 1000;
        private const int Buffers = 2;

        private static readonly object registrySync = new object();
        private static readonly List<CameraWorker> running = new List<CameraWorker>();

        private readonly object sync = new object();
        private readonly Queue<Action<ManagedCameraBase>> jobs = new Queue<Action<ManagedCameraBase>>();
        private readonly ManagedCameraBase camera;
        private readonly WindowGate gate;
        private readonly ICameraView view;
        private readonly Thread thread;
        private readonly Stack<Bitmap> free = new Stack<Bitmap>();
        private bool stopping;
        // Until the first reading is shown.
        private bool busy = true;
        private bool finished;
        // Worker thread only.
        private bool startedAcquisition;
        private bool lost;
        private int triggeredFrames;
        private CameraSettings last;
        private byte[] frame = new byte[0];
        private byte[] row = new byte[0];
        private Size bitmapSize;
        private PixelFormat bitmapFormat;
        private int bitmaps;

        public CameraWorker(ManagedCameraBase camera, WindowGate gate, ICameraView view)
        {
            this.camera = camera;
            this.gate = gate;
            this.view = view;
            thread = new Thread(Loop);
            thread.IsBackground = true;
            thread.Name = "Orvix camera worker";
            lock (registrySync)
            {
                running.Add(this);
            }
            thread.Start();
        }

        public ManagedCameraBase Camera
        {
            get { return camera; }
        }

        // Queues a change; the worker then reads the settings back, so the window shows what
        // the camera made of it.
        public void Post(Action<ManagedCameraBase> job)
        {
            lock (sync)
            {
                jobs.Enqueue(job);
                Monitor.PulseAll(sync);
            }
        }

        // The software trigger button: one trigger, and the one frame it makes.
        public void Trigger()
        {
            Post(c =>
            {
                c.TriggerSoftware();
                if (last != null && last.TriggerMode && last.TriggerSource == "Software")
                {
                    triggeredFrames++;
                }
            });
        }

        // The window's own start and stop: what it started it stops again when it goes.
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

        // The window hands back a bitmap it no longer shows.
        public void Release(Bitmap bitmap)
        {
            lock (sync)
            {
                if (bitmap.Size == bitmapSize && bitmap.PixelFormat == bitmapFormat && !stopping)
                {
                    free.Push(bitmap);
                    Monitor.PulseAll(sync);
                    return;
                }
            }
            bitmap.Dispose();
        }

        // Asks the thread to end; it stops the acquisition it started once its current call is
        // done. Never waits, so the window thread can call it.
        public void Stop()
        {
            lock (sync)
            {
                stopping = true;
                Monitor.PulseAll(sync);
            }
        }

        public bool WaitFinished(int milliseconds)
        {
            lock (sync)
            {
                int deadline = Environment.TickCount + milliseconds;
                while (!finished)
                {
                    int left = deadline - Environment.TickCount;
                    if (left <= 0 || !Monitor.Wait(sync, left))
                    {
                        return finished;
                    }
                }
                return true;
            }
        }

        // Until no queued change is left or being made. False when the time ran out.
        public bool WaitIdle(int milliseconds)
        {
            lock (sync)
            {
                int deadline = Environment.TickCount + milliseconds;
                while (!finished && !lost && (jobs.Count > 0 || busy))
                {
                    int left = deadline - Environment.TickCount;
                    if (left <= 0 || !Monitor.Wait(sync, left))
                    {
                        return false;
                    }
                }
                return true;
            }
        }

        // For the tests: waits until every worker has made its queued changes and every stopped
        // one has ended.
        public static void SettleAll(int milliseconds)
        {
            CameraWorker[] all;
            lock (registrySync)
            {
                all = running.ToArray();
            }
            foreach (CameraWorker w in all)
            {
                bool ending;
                lock (w.sync)
                {
                    ending = w.stopping;
                }
                if (ending)
                {
                    w.WaitFinished(milliseconds);
                }
                else
                {
                    w.WaitIdle(milliseconds);
                }
            }
        }

        private bool WantFrame()
        {
            if (last == null || !last.Open || !last.Acquiring || lost)
            {
                return false;
            }
            if (last.TriggerMode && last.TriggerSource == "Software")
            {
                return triggeredFrames > 0;
            }
            return true;
        }

        private void Loop()
        {
            int refreshed = Environment.TickCount - RefreshMilliseconds;
            try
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
                refreshed = Environment.TickCount;
                lock (sync)
                {
                    busy = false;
                    Monitor.PulseAll(sync);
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
                            break;
                        }
                        if (jobs.Count > 0)
                        {
                            job = jobs.Dequeue();
                            busy = true;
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
                            Monitor.PulseAll(sync);
                        }
                    }
                }
                if (startedAcquisition && !lost)
                {
                    // Only what this window started; a host's own acquisition goes on.
                    Run(camera.AcquisitionStop);
                }
            }
            finally
            {
                lock (sync)
                {
                    finished = true;
                    while (free.Count > 0)
                    {
                        free.Pop().Dispose();
                    }
                    Monitor.PulseAll(sync);
                }
                lock (registrySync)
                {
                    running.Remove(this);
                }
            }
        }

        // How long the call under way has been waiting for the camera beyond what it may take;
        // 0 when none is. A device answers a register access in
        // well under a millisecond, so seconds mean it is gone.
        public int StalledMilliseconds
        {
            get
            {
                int since = Volatile.Read(ref callStarted);
                return since == 0 ? 0 : Math.Max(1, Environment.TickCount - since - Volatile.Read(ref allowance));
            }
        }

        private int callStarted;
        // A frame wait may take the device's frame timeout: a second plus two frame times.
        private int allowance;

        // Runs camera calls; their failures go to the window, never up the worker's stack.
        private void Run(Action calls, bool frameWait = false)
        {
            double rate = last != null && last.FrameRate > 0 ? last.FrameRate : 1;
            Volatile.Write(ref allowance, frameWait ? 1000 + (int)Math.Min(10000, 2000 / rate) : 0);
            Volatile.Write(ref callStarted, Environment.TickCount | 1);
            try
            {
                calls();
            }
            catch (CameraLostException e)
            {
                lost = true;
                gate.Post(() => view.ShowLost(e.Message));
            }
            catch (Exception e)
            {
                string message = e.Message;
                gate.Post(() => view.ShowFailure(message));
                if (last != null && !lost)
                {
                    try
                    {
                        Publish();
                    }
                    catch (CameraLostException lostNow)
                    {
                        lost = true;
                        gate.Post(() => view.ShowLost(lostNow.Message));
                    }
                    catch (Exception)
                    {
                        // The failure above is what the window shows.
                    }
                }
            }
        }

        private void Publish()
        {
            CameraSettings s = CameraSettings.Read(camera);
            last = s;
            gate.Post(() => view.ShowSettings(s));
        }

        private void GrabOne()
        {
            long payload = camera.PayloadSize;
            if (frame.Length != payload)
            {
                frame = new byte[payload];
            }
            int written = camera.Grab(frame);
            if (triggeredFrames > 0)
            {
                triggeredFrames--;
            }
            long width = last.Width, height = last.Height;
            string format = last.PixelFormat;
            int bytes = format == "Mono16" ? 2 : format == "RGB8" ? 3 : format == "Mono8" ? 1 : 0;
            if (bytes == 0 || width <= 0 || height <= 0 || written < width * height * bytes)
            {
                throw new InvalidOperationException(string.Format(CultureInfo.InvariantCulture,
                    "cannot show a {0} frame of {1} bytes", format, written));
            }
            Bitmap bitmap = Take(new Size((int)width, (int)height),
                                 bytes == 3 ? PixelFormat.Format24bppRgb : PixelFormat.Format8bppIndexed);
            if (bitmap == null)
            {
                return;  // the window has not drawn the frames before yet: this one is dropped
            }
            Fill(bitmap, bytes);
            if (!gate.Post(() => view.ShowFrame(bitmap)))
            {
                bitmap.Dispose();
            }
        }

        // A bitmap of that size to fill, or null while the window still holds every one.
        private Bitmap Take(Size size, PixelFormat format)
        {
            lock (sync)
            {
                if (size != bitmapSize || format != bitmapFormat)
                {
                    while (free.Count > 0)
                    {
                        free.Pop().Dispose();
                    }
                    bitmapSize = size;
                    bitmapFormat = format;
                    bitmaps = 0;
                }
                if (free.Count > 0)
                {
                    return free.Pop();
                }
                if (bitmaps >= Buffers)
                {
                    return null;
                }
                bitmaps++;
            }
            var created = new Bitmap(size.Width, size.Height, format);
            if (format == PixelFormat.Format8bppIndexed)
            {
                ColorPalette palette = created.Palette;
                for (int i = 0; i < 256; i++)
                {
                    palette.Entries[i] = Color.FromArgb(i, i, i);
                }
                created.Palette = palette;
            }
            return created;
        }

        // Mono8 as it is, Mono16 by its upper byte, RGB8 reordered to the bitmap's BGR.
        private void Fill(Bitmap bitmap, int bytes)
        {
            int width = bitmap.Width, height = bitmap.Height;
            BitmapData data = bitmap.LockBits(new Rectangle(0, 0, width, height), ImageLockMode.WriteOnly,
                                              bitmap.PixelFormat);
            try
            {
                int rowBytes = width * (bytes == 3 ? 3 : 1);
                if (bytes == 1 && data.Stride == width)
                {
                    Marshal.Copy(frame, 0, data.Scan0, width * height);
                    return;
                }
                if (row.Length != rowBytes)
                {
                    row = new byte[rowBytes];
                }
                for (int y = 0; y < height; y++)
                {
                    int at = y * width * bytes;
                    if (bytes == 1)
                    {
                        Buffer.BlockCopy(frame, at, row, 0, width);
                    }
                    else if (bytes == 2)
                    {
                        for (int x = 0; x < width; x++)
                        {
                            row[x] = frame[at + 2 * x + 1];
                        }
                    }
                    else
                    {
                        for (int x = 0; x < rowBytes; x += 3)
                        {
                            row[x] = frame[at + x + 2];
                            row[x + 1] = frame[at + x + 1];
                            row[x + 2] = frame[at + x];
                        }
                    }
                    Marshal.Copy(row, 0, data.Scan0 + y * data.Stride, rowBytes);
                }
            }
            finally
            {
                bitmap.UnlockBits(data);
            }
        }
    }
}
