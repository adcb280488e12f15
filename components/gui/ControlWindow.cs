using System;
using System.Collections.Generic;
using System.Drawing;
using System.Globalization;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The control dialog's window, created when first shown. Every member hands its work to the
    /// window thread. Neither the window nor this object refers to the component object, so a
    /// component the host has let go can be collected while its window is still on screen.
    /// </summary>
    internal sealed class ControlWindow : IControlWindow
    {
        // Window thread only.
        private ControlForm form;
        // Whether this dialog's window is on screen: written by the window thread as it shows,
        // hides, closes or lets go of it, read by any thread without waiting for that one.
        private volatile bool shown;
        private string title;
        private ManagedCameraBase camera;
        // Sessions stopped by windows of this dialog already gone, for the next wait.
        private readonly List<CameraSession> stopped = new List<CameraSession>();
        // Where the host placed the window, if it did; else where this dialog's window last
        // opened.
        private Rectangle? placement;
        private Point? home;
        private ControlNotices notices;
        // Window thread only: where the last control window of any dialog opened by itself.
        private static Point? lastCascaded;
        private const int CascadeStep = 24;

        public ControlWindow(string title, ManagedCameraBase camera)
        {
            this.title = title;
            this.camera = camera;
        }

        public void SetTitle(string title)
        {
            UiThread.Run(() =>
            {
                this.title = title;
                if (form != null)
                {
                    form.Text = title ?? "";
                }
            });
        }

        public void SetPlacement(int x, int y, int width, int height)
        {
            UiThread.Run(() =>
            {
                placement = new Rectangle(x, y, width, height);
                home = null;
                if (form != null)
                {
                    form.Location = placement.Value.Location;
                    form.ClientSize = placement.Value.Size;
                }
            });
        }

        public void SetNotices(ControlNotices notices)
        {
            UiThread.Run(() =>
            {
                this.notices = notices;
                if (form != null)
                {
                    form.Notices = notices;
                }
            });
        }

        // A window about to open: where the host placed it; else where this dialog's window last
        // opened; else centred on its parent; else cascaded from the last control window. Never
        // exactly on top of another control window, unless the host put it there.
        private void Position(ControlForm f, bool hasParent, int parent)
        {
            if (f.Visible)
            {
                return;
            }
            f.StartPosition = FormStartPosition.Manual;
            if (placement.HasValue)
            {
                f.ClientSize = placement.Value.Size;
                f.Location = placement.Value.Location;
                return;
            }
            Point at;
            Rectangle owner;
            if (home.HasValue)
            {
                at = home.Value;
            }
            else if (hasParent && X11.Bounds(parent, out owner))
            {
                at = new Point(owner.X + (owner.Width - f.ClientSize.Width) / 2,
                               owner.Y + (owner.Height - f.ClientSize.Height) / 2);
            }
            else
            {
                Rectangle screen = Screen.PrimaryScreen.WorkingArea;
                at = lastCascaded.HasValue
                    ? new Point(lastCascaded.Value.X + CascadeStep, lastCascaded.Value.Y + CascadeStep)
                    : new Point(screen.X + Math.Max(0, (screen.Width - f.ClientSize.Width) / 2),
                                screen.Y + Math.Max(0, (screen.Height - f.ClientSize.Height) / 2));
                // Back to the top left once the cascade would leave less than a quarter showing.
                if (at.X > screen.Right - f.Width / 4 || at.Y > screen.Bottom - f.Height / 4)
                {
                    at = screen.Location;
                }
                lastCascaded = at;
            }
            while (Taken(at, f))
            {
                at.Offset(CascadeStep, CascadeStep);
            }
            f.Location = at;
            home = at;
        }

        private static bool Taken(Point at, Form except)
        {
            foreach (Form other in Application.OpenForms)
            {
                if (other != except && other is ControlForm && other.Visible && other.Location == at)
                {
                    return true;
                }
            }
            return false;
        }

        public void SetCamera(ManagedCameraBase camera)
        {
            UiThread.Run(() =>
            {
                this.camera = camera;
                if (form != null)
                {
                    form.Bind(camera);
                }
            });
            Settle();
        }

        public void Show(bool hasParent, int parent)
        {
            UiThread.Run(() =>
            {
                ControlForm f = Form();
                f.Bind(camera);
                Position(f, hasParent, parent);
                X11.SetOwner(f, hasParent, parent);
                if (f.Visible)
                {
                    f.Activate();
                }
                else
                {
                    f.Show();
                }
            });
            Settle();
        }

        public void ShowModal(bool hasParent, int parent)
        {
            UiThread.Run(() =>
            {
                // A window once shown modeless comes up disabled in a modal session, so each
                // session gets a window of its own, gone when the session ends.
                if (form != null)
                {
                    form.Dispose();
                }
                ControlForm f = Form();
                f.Bind(camera);
                Position(f, hasParent, parent);
                X11.SetOwner(f, hasParent, parent);
                f.InModalSession = true;
                try
                {
                    f.ShowDialog();
                }
                finally
                {
                    f.Dispose();
                }
            });
            Settle();
        }

        // A hidden window is kept: the next Show shows it again, read anew. Hiding stops its
        // session, so a hidden window holds no frames and never touches the camera.
        public void Hide()
        {
            UiThread.Run(() =>
            {
                if (form != null && form.Visible)
                {
                    form.Hide();
                }
            });
            Settle();
        }

        public bool Visible
        {
            get { return shown; }
        }

        public void Release(bool wait)
        {
            Action release = () =>
            {
                camera = null;
                if (form == null)
                {
                    return;
                }
                ControlForm f = form;
                form = null;
                shown = false;
                if (f.Visible)
                {
                    // Goes when the person closes it.
                    f.Released = true;
                    f.Bind(null);
                    stopped.AddRange(f.TakeEnding());
                }
                else
                {
                    f.Dispose();
                }
            };
            if (wait)
            {
                UiThread.Run(release);
                Settle();
            }
            else
            {
                UiThread.Post(release);
            }
        }

        // On the host's thread, never the window thread: waits until the sessions this dialog's
        // windows stopped have ended and closed their views (so the host may close or destroy its
        // camera next) and the running one has shown what it read. Bounded, so that a camera
        // that hangs cannot hold the host.
        private void Settle()
        {
            if (UiThread.OnWindowThread)
            {
                return;
            }
            CameraSession running = null;
            List<CameraSession> ending = UiThread.Run(() =>
            {
                running = form != null ? form.Session : null;
                var taken = new List<CameraSession>(stopped);
                stopped.Clear();
                if (form != null)
                {
                    taken.AddRange(form.TakeEnding());
                }
                return taken;
            });
            foreach (CameraSession s in ending)
            {
                s.WaitFinished(StopMilliseconds);
            }
            if (running != null)
            {
                running.WaitIdle(ReadMilliseconds);
                UiThread.Run(() => { });
            }
        }

        // A session ends within one short frame wait after Stop; only a camera call that hangs
        // takes longer, and the host is not held for it.
        private const int StopMilliseconds = 500;
        private const int ReadMilliseconds = 3000;

        private ControlForm Form()
        {
            if (form == null || form.IsDisposed)
            {
                WindowThread.Require("a control window");
                var created = new ControlForm();
                created.Text = title ?? "";
                created.Notices = notices;
                created.VisibleChanged += (sender, e) =>
                {
                    if (form == created)
                    {
                        shown = created.Visible;
                    }
                };
                created.Disposed += (sender, e) =>
                {
                    stopped.AddRange(created.TakeEnding());
                    if (form == created)
                    {
                        form = null;
                        shown = false;
                    }
                };
                form = created;
                WindowRegistry.Add(created);
                // After the showing under way, which measures the form's font once more.
                UiThread.Post(WindowThread.CollectToolkitLeftovers);
            }
            return form;
        }
    }

    /// <summary>
    /// A camera control panel: the title, the camera's identity and every feature group of the
    /// camera interface beside its live image. Every camera call runs on the window's camera
    /// session; the window thread only shows what the session reports.
    /// </summary>
    internal sealed class ControlForm : Form, ICameraView
    {
        private const decimal GainSteps = 10m;  // the track bar moves in tenths of a decibel
        private const int RowHeight = 28;
        // The camera library's reason for the same lock, which the Features page shows.
        private const string LockedWhileAcquiring = "locked while acquiring";

        private readonly WindowGate gate = new WindowGate();
        // Sessions this window stopped, for the host to wait for.
        private readonly List<CameraSession> ending = new List<CameraSession>();
        private readonly List<Control> cameraControls = new List<Control>();
        private readonly Dictionary<string, Label> notes = new Dictionary<string, Label>();
        private readonly ToolTip tips = new ToolTip();
        private readonly Label titleLabel, kind, identity, state, frames, status;
        private readonly Label vendor, model, serial, temperature, guid, ip, mac;
        private readonly TextBox userId;
        private readonly NumericUpDown exposure, gain, width, height, offsetX, offsetY, frameRate;
        private readonly NumericUpDown blackLevel, gamma, packetSize;
        private readonly TrackBar gainBar;
        private readonly ComboBox pixelFormat, acquisitionMode, triggerSource;
        private readonly CheckBox reverseX, reverseY, triggerMode;
        private readonly Button start, stop, trigger, close, reconnect;
        // The next session opens the lost camera again first.
        private bool reconnecting;
        private readonly Label gainCaption;
        // The whole reason of the note under the pointer (or last clicked), which a note's own
        // width may cut.
        private readonly Label details;
        private readonly LiveImagePanel image;
        private readonly FeatureTreePage features;
        private readonly System.Windows.Forms.Timer counter;
        private ManagedCameraBase camera;
        private CameraSession session;
        private SessionView sessionView;
        // Lost or gone: the window shows so until another camera is connected.
        private bool lost;
        // Set while the controls are being filled from the camera, so that doing so writes
        // nothing back.
        private bool loading;
        private ControlNotices notices;

        public ControlForm()
        {
            WindowStyle.SetUp(this, "CameraControlWindow", new Size(1000, 700));
            SuspendLayout();
            var header = new Panel
            {
                Name = "header",
                BackColor = WindowStyle.Header,
                Dock = DockStyle.Top,
                Height = 84,
            };
            titleLabel = HeaderLabel("title", 6, 12f);
            kind = HeaderLabel("kind", 36, 9f);
            identity = HeaderLabel("identity", 60, 0);
            header.Controls.AddRange(new Control[] { titleLabel, kind, identity });
            Controls.Add(header);

            state = new Label
            {
                Name = "state",
                Location = new Point(12, 92),
                Size = new Size(600, 20),
            };
            state.Font = WindowStyle.BoldFont(state, 9f);
            image = new LiveImagePanel { Location = new Point(12, 116), Size = new Size(600, 484) };
            image.Report += ShowFailure;
            frames = new Label { Name = "frames", Location = new Point(12, 602), Size = new Size(600, 20) };
            status = new Label
            {
                Name = "status",
                Location = new Point(12, 626),
                Size = new Size(600, 40),
                ForeColor = Color.DarkRed,
            };
            close = new Button { Name = "close", Text = "Close", Location = new Point(912, 664), Size = new Size(76, 28) };
            close.Click += (sender, e) => Close();
            CancelButton = close;
            reconnect = new Button
            {
                Name = "reconnect",
                Text = "Reconnect",
                Location = new Point(816, 664),
                Size = new Size(90, 28),
                Visible = false,
            };
            reconnect.Click += (sender, e) => Reconnect();
            Controls.AddRange(new Control[] { state, image, frames, status, reconnect, close });

            var settings = new Panel
            {
                Name = "settings",
                Location = new Point(624, 90),
                Size = new Size(372, 566),
                AutoScroll = true,
            };
            // The fixed groups are the quick page; every feature the device has, the other.
            features = new FeatureTreePage(() => session);
            Controls.Add(FeatureTreePage.Pages(settings, features));
            details = new Label
            {
                Name = "details",
                Location = new Point(624, 658),
                Size = new Size(280, 40),
                ForeColor = Color.DimGray,
            };
            Controls.Add(details);
            int y = 0;

            GroupBox device = Group(settings, "Device", ref y, 9);
            int row = 0;
            vendor = Info(device, "Vendor", "vendor", row++);
            model = Info(device, "Model", "model", row++);
            serial = Info(device, "Serial number", "serial", row++);
            userId = new TextBox
            {
                Name = "userId",
                MaxLength = (int)StandardFeatures.Find(StandardFeatures.DeviceUserID).High,
            };
            userId.KeyDown += (sender, e) =>
            {
                if (e.KeyCode == Keys.Enter)
                {
                    ApplyUserId();
                    e.Handled = e.SuppressKeyPress = true;
                }
            };
            userId.Leave += (sender, e) => ApplyUserId();
            Row(device, "User ID", userId, row++, StandardFeatures.DeviceUserID);
            temperature = Info(device, Caption("Temperature", StandardFeatures.DeviceTemperature), "temperature",
                               row++, StandardFeatures.DeviceTemperature);
            guid = Info(device, "Identifier", "guid", row++);
            ip = Info(device, "IP address", "ip", row++, StandardFeatures.GevCurrentIPAddress);
            mac = Info(device, "MAC address", "mac", row++, StandardFeatures.GevDeviceMACAddress);
            packetSize = Number("packetSize", 0, 1, 8);
            packetSize.ValueChanged += (sender, e) =>
                Apply(StandardFeatures.GevSCPSPacketSize, c => ((ManagedGigECamera)c).GevSCPSPacketSize = (long)packetSize.Value);
            Row(device, Caption("Packet size", StandardFeatures.GevSCPSPacketSize), packetSize, row++,
                StandardFeatures.GevSCPSPacketSize);

            GroupBox exposureGroup = Group(settings, "Exposure and gain", ref y, 3);
            exposure = Number("exposure", 0, 100, 0);
            exposure.ValueChanged += (sender, e) => Apply(StandardFeatures.ExposureTime, c => c.ExposureTime = (double)exposure.Value);
            Row(exposureGroup, Caption("Exposure time", StandardFeatures.ExposureTime), exposure, 0,
                StandardFeatures.ExposureTime);
            gain = Number("gain", 1, 0.1m, 0);
            gain.ValueChanged += (sender, e) => Apply(StandardFeatures.Gain, c => c.Gain = (double)gain.Value);
            gainCaption = Row(exposureGroup, Caption("Gain", StandardFeatures.Gain), gain, 1, StandardFeatures.Gain);
            gainBar = new TrackBar
            {
                Name = "gainBar",
                TickStyle = TickStyle.None,
                SmallChange = 1,
                LargeChange = 10,
                AutoSize = false,
                Height = 26,
            };
            gainBar.ValueChanged += (sender, e) => Apply(StandardFeatures.Gain, c => c.Gain = (double)(gainBar.Value / GainSteps));
            Place(exposureGroup, gainBar, 2, 8, 330);

            GroupBox format = Group(settings, "Image format", ref y, 7);
            pixelFormat = Choice("pixelFormat", "Mono8", "Mono16", "RGB8");
            pixelFormat.SelectedIndexChanged += (sender, e) =>
            {
                string value = (string)pixelFormat.SelectedItem;
                Apply(StandardFeatures.PixelFormat, c => c.PixelFormat = value);
            };
            Row(format, "Pixel format", pixelFormat, 0, StandardFeatures.PixelFormat);
            width = Number("width", 0, 8, 1);
            width.ValueChanged += (sender, e) =>
            {
                long value = (long)width.Value;
                Apply(StandardFeatures.Width, c => c.Width = value);
            };
            Row(format, "Width", width, 1, StandardFeatures.Width);
            height = Number("height", 0, 8, 1);
            height.ValueChanged += (sender, e) =>
            {
                long value = (long)height.Value;
                Apply(StandardFeatures.Height, c => c.Height = value);
            };
            Row(format, "Height", height, 2, StandardFeatures.Height);
            offsetX = Number("offsetX", 0, 8, 0);
            offsetX.ValueChanged += (sender, e) => Apply(StandardFeatures.OffsetX, c => c.OffsetX = (long)offsetX.Value);
            Row(format, "Offset X", offsetX, 3, StandardFeatures.OffsetX);
            offsetY = Number("offsetY", 0, 8, 0);
            offsetY.ValueChanged += (sender, e) => Apply(StandardFeatures.OffsetY, c => c.OffsetY = (long)offsetY.Value);
            Row(format, "Offset Y", offsetY, 4, StandardFeatures.OffsetY);
            reverseX = Flag("reverseX");
            reverseX.CheckedChanged += (sender, e) => Apply(StandardFeatures.ReverseX, c => c.ReverseX = reverseX.Checked);
            Row(format, "Reverse X", reverseX, 5, StandardFeatures.ReverseX);
            reverseY = Flag("reverseY");
            reverseY.CheckedChanged += (sender, e) => Apply(StandardFeatures.ReverseY, c => c.ReverseY = reverseY.Checked);
            Row(format, "Reverse Y", reverseY, 6, StandardFeatures.ReverseY);

            GroupBox acquisition = Group(settings, "Acquisition", ref y, 6);
            acquisitionMode = Choice("acquisitionMode", "Continuous", "SingleFrame", "MultiFrame");
            acquisitionMode.SelectedIndexChanged += (sender, e) =>
            {
                string value = (string)acquisitionMode.SelectedItem;
                Apply(StandardFeatures.AcquisitionMode, c => c.AcquisitionMode = value);
            };
            Row(acquisition, "Mode", acquisitionMode, 0, StandardFeatures.AcquisitionMode);
            frameRate = Number("frameRate", 1, 1, 0.1m);
            frameRate.Maximum = 1000;
            frameRate.ValueChanged += (sender, e) => Apply(StandardFeatures.AcquisitionFrameRate, c => c.AcquisitionFrameRate = (double)frameRate.Value);
            Row(acquisition, Caption("Frame rate", StandardFeatures.AcquisitionFrameRate), frameRate, 1,
                StandardFeatures.AcquisitionFrameRate);
            // The window's own live image, never the host's acquisition.
            start = new Button { Name = "start", Text = "Start" };
            start.Click += (sender, e) => Command(s => s.Resume());
            stop = new Button { Name = "stop", Text = "Stop" };
            stop.Click += (sender, e) => Command(s => s.Pause());
            Row(acquisition, "Live image", start, 2, null);
            Place(acquisition, stop, 2, 226, 80);
            triggerMode = Flag("triggerMode");
            triggerMode.CheckedChanged += (sender, e) =>
            {
                string value = triggerMode.Checked ? "On" : "Off";
                Apply(StandardFeatures.TriggerMode, c => c.TriggerMode = value);
            };
            Row(acquisition, "Trigger mode", triggerMode, 3, StandardFeatures.TriggerMode);
            triggerSource = Choice("triggerSource", "Software", "Line0", "Line1");
            triggerSource.SelectedIndexChanged += (sender, e) =>
            {
                string value = (string)triggerSource.SelectedItem;
                Apply(StandardFeatures.TriggerSource, c => c.TriggerSource = value);
            };
            Row(acquisition, "Trigger source", triggerSource, 4, StandardFeatures.TriggerSource);
            trigger = new Button { Name = "trigger", Text = "Software trigger" };
            trigger.Click += (sender, e) => Command(s => s.Trigger());
            Row(acquisition, "Trigger", trigger, 5, StandardFeatures.TriggerSoftware);

            GroupBox analog = Group(settings, "Analog", ref y, 2);
            blackLevel = Number("blackLevel", 1, 1, 0);
            blackLevel.Maximum = 255;
            blackLevel.ValueChanged += (sender, e) => Apply(StandardFeatures.BlackLevel, c => c.BlackLevel = (double)blackLevel.Value);
            Row(analog, Caption("Black level", StandardFeatures.BlackLevel), blackLevel, 0, StandardFeatures.BlackLevel);
            gamma = Number("gamma", 2, 0.05m, 0.25m);
            gamma.Maximum = 4;
            gamma.ValueChanged += (sender, e) => Apply(StandardFeatures.Gamma, c => c.Gamma = (double)gamma.Value);
            Row(analog, Caption("Gamma", StandardFeatures.Gamma), gamma, 1, StandardFeatures.Gamma);

            counter = new System.Windows.Forms.Timer { Interval = 200 };
            // Slow frames, or a trigger that never comes, are no loss: only the camera library
            // says when a camera is lost.
            counter.Tick += (sender, e) => ShowCount();
            ResumeLayout(false);
            Bind(null);
        }

        public CameraSession Session
        {
            get { return session; }
        }

        // The sessions this window stopped since the last call, for the host to wait for.
        public CameraSession[] TakeEnding()
        {
            CameraSession[] taken = ending.ToArray();
            ending.Clear();
            return taken;
        }

        // Shows the given camera; a session reads it while the window is on screen, so what the
        // host changed since the last showing is what the window shows.
        public void Bind(ManagedCameraBase camera)
        {
            this.camera = camera != null && camera.IsBound ? camera : null;
            if (this.camera == null || session == null || session.Camera != this.camera)
            {
                StopSession();
                lost = false;
                status.Text = "";
                ShowNothing();
            }
            else
            {
                session.Post(c => { });
            }
            SyncSession();
        }

        protected override void OnTextChanged(EventArgs e)
        {
            base.OnTextChanged(e);
            titleLabel.Text = Text;
        }

        protected override void OnHandleCreated(EventArgs e)
        {
            base.OnHandleCreated(e);
            gate.Open(this);
            SyncSession();
        }

        protected override void OnHandleDestroyed(EventArgs e)
        {
            // Before the handle goes: a session's post after it would fail on the session.
            gate.Close();
            StopSession();
            base.OnHandleDestroyed(e);
        }

        protected override void OnVisibleChanged(EventArgs e)
        {
            base.OnVisibleChanged(e);
            SyncSession();
        }

        protected override void Dispose(bool disposing)
        {
            if (disposing)
            {
                WindowThread.Require("a control window's disposal");
                gate.Close();
                StopSession(true);
                counter.Dispose();
                tips.Dispose();
            }
            base.Dispose(disposing);
        }

        // A session runs while a camera is bound and the window is on screen.
        private void SyncSession()
        {
            bool wanted = camera != null && Visible && IsHandleCreated && !IsDisposed && !lost;
            if (!wanted)
            {
                StopSession();
                return;
            }
            if (session == null)
            {
                kind.Text = "Reading the camera...";
                sessionView = new SessionView(gate, this, image.Image);
                session = new CameraSession(camera, sessionView) { CopiesFrames = false, ReconnectFirst = reconnecting };
                reconnecting = false;
                sessionView.Attach(session);
                image.Image.Source = sessionView;
                session.Start();
                counter.Start();
            }
        }

        private void StopSession(bool windowGone = false)
        {
            if (session != null)
            {
                session.Stop();
                sessionView.Close(windowGone);
                ending.Add(session);
                session = null;
                sessionView = null;
            }
            counter.Stop();
        }

        public void ShowSettings(CameraSettings s)
        {
            if (session == null || lost || IsDisposed)
            {
                return;
            }
            loading = true;
            try
            {
                string modelName = s.Text(StandardFeatures.DeviceModelName);
                string serialNumber = s.Text(StandardFeatures.DeviceSerialNumber);
                image.Image.Serial = serialNumber;
                kind.Text = s.Kind + ": " + modelName;
                string text = "Serial " + serialNumber;
                if (s.Gige)
                {
                    text += "   IP " + s.Ip;
                    if (s.Has(StandardFeatures.GevSCPSPacketSize))
                    {
                        text += "   Packet size " + s.Integer(StandardFeatures.GevSCPSPacketSize)
                            .ToString(CultureInfo.InvariantCulture) + " bytes";
                    }
                }
                identity.Text = text + "   " + s.Guid;
                vendor.Text = s.Vendor;
                model.Text = modelName;
                serial.Text = serialNumber;
                guid.Text = s.Guid;
                if (!userId.Focused)
                {
                    userId.Text = s.Text(StandardFeatures.DeviceUserID);
                }
                temperature.Text = s.Has(StandardFeatures.DeviceTemperature)
                    ? s.Number(StandardFeatures.DeviceTemperature).ToString("0.0", CultureInfo.InvariantCulture) : "";
                ip.Text = s.Ip;
                mac.Text = s.Mac;
                SetNumber(packetSize, s.Number(StandardFeatures.GevSCPSPacketSize),
                          s.Minimum(StandardFeatures.GevSCPSPacketSize, 576),
                          s.Maximum(StandardFeatures.GevSCPSPacketSize, 9000));
                SetNumber(exposure, Math.Round(s.Number(StandardFeatures.ExposureTime)),
                          s.Minimum(StandardFeatures.ExposureTime, 0), s.Maximum(StandardFeatures.ExposureTime, 0));
                gainCaption.Text = s.GainRaw ? "Gain (raw steps)" : Caption("Gain", StandardFeatures.Gain);
                SetNumber(gain, Math.Round(s.Number(StandardFeatures.Gain), 1), s.Minimum(StandardFeatures.Gain, 0),
                          s.Maximum(StandardFeatures.Gain, 0));
                if (s.Has(StandardFeatures.Gain))
                {
                    gainBar.Minimum = (int)Math.Round(gain.Minimum * GainSteps);
                    gainBar.Maximum = (int)Math.Round(gain.Maximum * GainSteps);
                    gainBar.Value = (int)Math.Round(gain.Value * GainSteps);
                }
                SetChoices(pixelFormat, s.PixelFormats);
                SetChoice(pixelFormat, s.Text(StandardFeatures.PixelFormat));
                if (s.Stream.HasPacketCounts)
                {
                    image.ShowPackets(s.Stream.PacketsResent, s.Stream.PacketsMissing);
                }
                else
                {
                    image.ClearPackets();
                }
                long widthMax = s.Integer(StandardFeatures.WidthMax), heightMax = s.Integer(StandardFeatures.HeightMax);
                long w = s.Integer(StandardFeatures.Width), h = s.Integer(StandardFeatures.Height);
                long x = s.Integer(StandardFeatures.OffsetX), y = s.Integer(StandardFeatures.OffsetY);
                SetNumber(width, w, 1, Math.Max(1, widthMax - x));
                SetNumber(height, h, 1, Math.Max(1, heightMax - y));
                SetNumber(offsetX, x, 0, Math.Max(0, widthMax - w));
                SetNumber(offsetY, y, 0, Math.Max(0, heightMax - h));
                reverseX.Checked = s.Flag(StandardFeatures.ReverseX);
                reverseY.Checked = s.Flag(StandardFeatures.ReverseY);
                SetChoice(acquisitionMode, s.Text(StandardFeatures.AcquisitionMode));
                SetNumber(frameRate, Math.Round(s.Number(StandardFeatures.AcquisitionFrameRate), 1), 0.1, 1000);
                triggerMode.Checked = s.TriggerMode;
                string source = s.Text(StandardFeatures.TriggerSource);
                SetChoice(triggerSource, source);
                SetNumber(blackLevel, Math.Round(s.Number(StandardFeatures.BlackLevel), 1), 0, 255);
                SetNumber(gamma, Math.Round(s.Number(StandardFeatures.Gamma), 2), 0.25, 4);
                foreach (Control c in cameraControls)
                {
                    string feature = (string)c.Tag;
                    string reason;
                    bool has = !s.Missing.TryGetValue(feature, out reason);
                    FeatureDescription description = StandardFeatures.Find(feature);
                    if (description != null && description.Group == "GigE" && !s.Gige)
                    {
                        has = false;
                        reason = "not a GigE Vision camera";
                    }
                    // As the Features page shows it: what acquisition locks, while the host
                    // acquires.
                    if (has && s.Acquiring && description != null && description.Policy == WritePolicy.Locked)
                    {
                        has = false;
                        reason = LockedWhileAcquiring;
                    }
                    c.Enabled = has;
                    Label note = notes[c.Name];
                    note.Text = has ? "" : reason;
                    WindowStyle.SetTip(tips, note, note.Text);
                }
                gainBar.Enabled = gain.Enabled;
                start.Enabled = s.Open && s.Paused;
                stop.Enabled = s.Open && !s.Paused;
                trigger.Enabled = trigger.Enabled && s.TriggerMode && s.Open && !s.Paused;
                if (!s.Open)
                {
                    state.Text = "The camera is not open: no live image";
                }
                else if (s.Paused)
                {
                    state.Text = "Live image paused";
                }
                else if (s.TriggerMode)
                {
                    state.Text = "Live: waiting for triggers (" + source + ")";
                }
                else
                {
                    state.Text = "Live";
                }
                state.ForeColor = SystemColors.ControlText;
            }
            finally
            {
                loading = false;
            }
        }

        public void ShowFailure(string message)
        {
            if (!lost && !IsDisposed)
            {
                status.ForeColor = Color.DarkRed;
                status.Text = message;
                tips.SetToolTip(status, message);
            }
        }

        // The state line says what happened in a few words; the camera library's full message goes
        // to the status lines below it, which wrap, with both in the tooltips.
        public void ShowLost(string message)
        {
            if (lost || IsDisposed)
            {
                return;
            }
            ShowEnded("Camera lost", "Camera lost: " + message + ". Reconnect once it answers again, or close the window.");
            reconnect.Visible = true;
        }

        // Opens the lost camera again, as the camera library reopens one, with its settings
        // written back; the host's acquisition stays the host's to start.
        private void Reconnect()
        {
            if (!lost || camera == null)
            {
                return;
            }
            reconnect.Visible = false;
            lost = false;
            reconnecting = true;
            state.Text = "Reconnecting...";
            state.ForeColor = SystemColors.ControlText;
            status.Text = "";
            SyncSession();
        }

        public void ShowReconnected(SettingsReport replay)
        {
            if (lost || IsDisposed)
            {
                return;
            }
            int issues = replay.Refused.Length + replay.Clamped.Length + replay.Missing.Length;
            status.Text = "Reconnected: the camera answers again, and " + replay.Written.Length +
                " settings were written back" + (issues > 0 ? " (" + issues + " not as they were)" : "") + ".";
            status.ForeColor = SystemColors.ControlText;
            tips.SetToolTip(status, status.Text);
        }

        public void ShowGone(string message)
        {
            ShowEnded("The camera is gone: its object was destroyed",
                      "The host destroyed the camera. Close the window, or connect another camera.");
        }

        // The window stays usable: it moves, redraws and closes; only the camera's controls go.
        private void ShowEnded(string what, string next)
        {
            if (IsDisposed)
            {
                return;
            }
            lost = true;
            state.Text = what;
            state.ForeColor = Color.DarkRed;
            status.ForeColor = Color.DarkRed;
            status.Text = next;
            tips.SetToolTip(state, what);
            tips.SetToolTip(status, next);
            foreach (Control c in cameraControls)
            {
                c.Enabled = false;
            }
            gainBar.Enabled = start.Enabled = stop.Enabled = false;
            StopSession();
        }

        public void ShowFrame()
        {
            if (!IsDisposed)
            {
                image.Image.FrameWaiting();
            }
        }

        private void ShowCount()
        {
            frames.Text = image.Image.Statistics();
        }

        private void ShowNothing()
        {
            loading = true;
            try
            {
                kind.Text = "No camera connected";
                identity.Text = "";
                state.Text = "";
                foreach (Control c in cameraControls)
                {
                    c.Enabled = false;
                    notes[c.Name].Text = "";
                }
                gainBar.Enabled = start.Enabled = stop.Enabled = false;
                foreach (Label l in new[] { vendor, model, serial, temperature, guid, ip, mac })
                {
                    l.Text = "";
                }
                image.Image.Clear();
                ShowCount();
            }
            finally
            {
                loading = false;
            }
        }

        // Queues one change for the session, which then shows what the camera made of it
        // (devices clamp), or why it refused.
        // The host hears of a change that took, with the value the camera then has, read on the
        // session like the write.
        private void Apply(string feature, Action<ManagedCameraBase> write)
        {
            ControlNotices told = notices;
            Command(s => s.Post(c =>
            {
                write(c);
                Told(told, c, feature);
            }));
        }

        private static void Told(ControlNotices told, ManagedCameraBase c, string feature)
        {
            if (told != null)
            {
                told.SettingChanged(feature, c.Text(feature));
            }
        }

        public ControlNotices Notices
        {
            set
            {
                notices = value;
                features.Notices = value;
            }
        }

        // Set once the dialog that owned the window is gone: the person's closing then disposes it.
        public bool Released { get; set; }

        // A modal session's window, which closing ends.
        public bool InModalSession { get; set; }

        // The person's closing (Close, Escape, the window manager's close) of a modeless window
        // hides it, kept for the next Show, unless its dialog is gone. A host's Hide hides it
        // without closing.
        protected override void OnFormClosing(FormClosingEventArgs e)
        {
            base.OnFormClosing(e);
            if (!e.Cancel && !InModalSession && !Released && e.CloseReason == CloseReason.UserClosing)
            {
                e.Cancel = true;
                Hide();
                if (notices != null)
                {
                    notices.Closed();
                }
            }
        }

        protected override void OnFormClosed(FormClosedEventArgs e)
        {
            base.OnFormClosed(e);
            if (notices != null && e.CloseReason == CloseReason.UserClosing)
            {
                notices.Closed();
            }
        }

        private void Command(Action<CameraSession> command)
        {
            if (session != null && !loading)
            {
                status.Text = "";
                command(session);
            }
        }

        public void Confirm(TextBox field)
        {
            if (field == userId)
            {
                ApplyUserId();
            }
            else
            {
                features.Confirm(field);
            }
        }

        private void ApplyUserId()
        {
            string value = userId.Text;
            ControlNotices told = notices;
            Command(s => s.Post(c =>
            {
                if (c.DeviceUserID != value)
                {
                    c.DeviceUserID = value;
                    Told(told, c, StandardFeatures.DeviceUserID);
                }
            }));
        }

        // A row's caption with the unit the feature table gives the feature, as a person writes it.
        private static string Caption(string text, string feature)
        {
            FeatureDescription description = StandardFeatures.Find(feature);
            string unit = description == null ? "" : description.Unit;
            switch (unit)
            {
                case "":
                    return text;
                case "us":
                    unit = "\u00b5s";
                    break;
                case "C":
                    unit = "\u00b0C";
                    break;
                case "B":
                    unit = "bytes";
                    break;
            }
            return text + " (" + unit + ")";
        }

        // In bold of the given size, or the window's own font for none.
        private static Label HeaderLabel(string name, int top, float boldSize)
        {
            var label = new Label
            {
                Name = name,
                ForeColor = Color.White,
                Location = new Point(12, top),
                AutoSize = true,
            };
            if (boldSize > 0)
            {
                label.Font = WindowStyle.BoldFont(label, boldSize);
            }
            return label;
        }

        private static GroupBox Group(Panel panel, string text, ref int y, int rows)
        {
            var group = new GroupBox
            {
                Text = text,
                Location = new Point(0, y),
                Size = new Size(350, 22 + rows * RowHeight),
            };
            panel.Controls.Add(group);
            y += group.Height + 6;
            return group;
        }

        private static void Place(GroupBox group, Control control, int row, int x, int width)
        {
            control.Location = new Point(x, 18 + row * RowHeight);
            control.Width = width;
            group.Controls.Add(control);
        }

        // A caption, the control, and beside it why the control is disabled when it is.
        private Label Row(GroupBox group, string caption, Control control, int row, string feature)
        {
            var label = new Label
            {
                Text = caption,
                Location = new Point(8, 22 + row * RowHeight),
                Size = new Size(128, 20),
            };
            group.Controls.Add(label);
            Place(group, control, row, 140, control is Button && control.Name == "start" ? 80 : 110);
            if (feature != null)
            {
                control.Tag = feature;
                cameraControls.Add(control);
                var note = new Label
                {
                    Name = control.Name + "Note",
                    Location = new Point(control is Button && control.Name == "start" ? 310 : 254,
                                         22 + row * RowHeight),
                    Size = new Size(control is Button && control.Name == "start" ? 36 : 92, 20),
                    ForeColor = Color.DimGray,
                    AutoEllipsis = true,
                };
                notes[control.Name] = note;
                ExplainOnPointer(note, caption);
                group.Controls.Add(note);
            }
            return label;
        }

        private Label Info(GroupBox group, string caption, string name, int row, string feature = null)
        {
            var value = new Label { Name = name, AutoEllipsis = true, Height = 20 };
            Row(group, caption, value, row, null);
            value.Width = 200;
            if (feature != null)
            {
                var note = new Label
                {
                    Name = name + "Note",
                    Location = new Point(254, 22 + row * RowHeight),
                    Size = new Size(92, 20),
                    ForeColor = Color.DimGray,
                    AutoEllipsis = true,
                };
                ExplainOnPointer(note, caption);
                value.Tag = feature;
                value.Width = 110;
                cameraControls.Add(value);
                notes[name] = note;
                group.Controls.Add(note);
            }
            return value;
        }

        private void ExplainOnPointer(Label note, string caption)
        {
            EventHandler explain = (sender, e) =>
            {
                details.Text = note.Text.Length == 0 ? "" : caption + ": " + note.Text;
            };
            note.MouseEnter += explain;
            note.Click += explain;
            note.MouseLeave += (sender, e) => details.Text = "";
        }

        private static NumericUpDown Number(string name, int decimals, decimal increment, decimal minimum)
        {
            return new NumericUpDown
            {
                Name = name,
                DecimalPlaces = decimals,
                Increment = increment,
                Minimum = minimum,
                Maximum = 1000000,
            };
        }

        private static ComboBox Choice(string name, params string[] items)
        {
            var box = new ComboBox { Name = name, DropDownStyle = ComboBoxStyle.DropDownList };
            box.Items.AddRange(items);
            return box;
        }

        private static CheckBox Flag(string name)
        {
            return new CheckBox { Name = name };
        }

        private static void SetNumber(NumericUpDown field, double value, double minimum, double maximum)
        {
            decimal lo = (decimal)minimum, hi = (decimal)Math.Max(minimum, maximum);
            field.Minimum = lo;
            field.Maximum = hi;
            field.Value = Math.Min(hi, Math.Max(lo, (decimal)value));
        }

        // The device's own list, when it gave one, replaces what the box offers.
        private static void SetChoices(ComboBox box, string[] values)
        {
            if (values == null || values.Length == 0)
            {
                return;
            }
            bool same = box.Items.Count == values.Length;
            for (int i = 0; same && i < values.Length; i++)
            {
                same = (string)box.Items[i] == values[i];
            }
            if (!same)
            {
                box.Items.Clear();
                box.Items.AddRange(values);
            }
        }

        // A value the list does not have yet (a device's own pixel format, say) is added to it.
        private static void SetChoice(ComboBox box, string value)
        {
            if (string.IsNullOrEmpty(value))
            {
                return;
            }
            if (!box.Items.Contains(value))
            {
                box.Items.Add(value);
            }
            box.SelectedItem = value;
        }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "control window \"{0}\"", Text);
        }
    }
}
