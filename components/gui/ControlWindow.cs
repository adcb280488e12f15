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
        // The camera library's reason for the same lock, which the Features page shows.
        private const string LockedWhileAcquiring = "locked while acquiring";

        // Beyond the feature table, by their standard names through the by-name access.
        internal const string AcquisitionFrameCount = "AcquisitionFrameCount";
        internal const string AcquisitionBurstFrameCount = "AcquisitionBurstFrameCount";
        internal const string TriggerSelector = "TriggerSelector";
        internal const string TriggerActivation = "TriggerActivation";
        internal const string TriggerDelay = "TriggerDelay";
        internal const string ExposureAuto = "ExposureAuto";
        internal const string GainAuto = "GainAuto";
        internal const string BalanceWhiteAuto = "BalanceWhiteAuto";
        private static readonly string[] ByName =
        {
            AcquisitionFrameCount, AcquisitionBurstFrameCount, TriggerSelector, TriggerActivation, TriggerDelay,
            ExposureAuto, GainAuto, BalanceWhiteAuto,
        };
        private static readonly string[] AutoModes = { "Off", "Once", "Continuous" };

        private readonly WindowGate gate = new WindowGate();
        // Sessions this window stopped, for the host to wait for.
        private readonly List<CameraSession> ending = new List<CameraSession>();
        private readonly List<Control> cameraControls = new List<Control>();
        private readonly Dictionary<string, Label> notes = new Dictionary<string, Label>();
        private readonly Dictionary<string, PanelRow> rowOf = new Dictionary<string, PanelRow>();
        private readonly List<PanelGroup> groups = new List<PanelGroup>();
        private readonly ToolTip tips = new ToolTip();
        private readonly Label titleLabel, kind, identity, state, frames, chunks, status;
        private readonly Label vendor, model, serial, temperature, ip, mac;
        private readonly TextBox userId, guid;
        private readonly NumberField exposure, gain, width, height, offsetX, offsetY, frameRate;
        private readonly NumberField blackLevel, gamma, packetSize, frameCount, burstCount, triggerDelay;
        private readonly TrackBar gainBar;
        private readonly ComboBox pixelFormat, acquisitionMode, triggerSource, triggerSelector, triggerActivation;
        private readonly ComboBox exposureAuto, gainAuto, balanceWhiteAuto;
        private readonly CheckBox reverseX, reverseY, triggerMode;
        private readonly Button start, stop, single, trigger, triggerSoftware, close, reconnect;
        private readonly Panel settings;
        // The next session opens the lost camera again first.
        private bool reconnecting;
        private readonly Label gainCaption;
        // The whole reason of the note under the pointer (or last clicked), wrapped.
        private readonly Label details;
        private readonly LiveImagePanel image;
        private readonly FeatureTreePage features;
        private readonly System.Windows.Forms.Timer counter;
        // A recording of the camera into a directory: the camera library's recorder, another
        // consumer of its stream. Started and stopped on the session's thread, read each second.
        private readonly TextBox recordPath;
        private readonly Button record;
        private readonly Label recordState;
        private readonly System.Windows.Forms.Timer recordTimer;
        private CameraRecording recording;
        private bool recordBusy;
        // A recording played back in the live image in place of the camera's frames, opened from
        // the directory the recording field names; its bar goes over the picture. The live view
        // pauses meanwhile, as Stop pauses it, and resumes when Live ends the playback.
        private readonly Button openRecording, playbackPrevious, playbackPlay, playbackNext, playbackLive;
        private readonly Panel playbackBar;
        private readonly Label playbackInfo;
        private RecordingPlayer player;
        private bool resumeAfterPlayback;
        private ManagedCameraBase camera;
        private CameraSession session;
        private SessionView sessionView;
        // Lost or gone: the window shows so until another camera is connected.
        private bool lost;
        // Set while the controls are being filled from the camera, so that doing so writes
        // nothing back.
        private bool loading;
        private ControlNotices notices;
        // What the rows showed when they were last placed: they are placed again only when it
        // changes.
        private string placed;
        // The settings last shown, for the region drawn on the image.
        private CameraSettings shownSettings;
        // The guid discovery was asked about for the MAC address, and what it said.
        private string macAskedFor;
        private string discoveredMac;
        // What discovery said of each camera, for every control window: asked once a camera.
        // Window thread only.
        private static readonly Dictionary<string, string> heardMacs = new Dictionary<string, string>();

        public ControlForm()
        {
            WindowStyle.SetUp(this, "CameraControlWindow", new Size(1000, 700));
            // Larger than the default, everything grows with it (anchors); smaller is the host's
            // choice (SetPlacement).
            FormBorderStyle = FormBorderStyle.Sizable;
            MaximizeBox = true;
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

            const AnchorStyles Sides = AnchorStyles.Left | AnchorStyles.Right;
            image = new LiveImagePanel
            {
                Location = new Point(12, 140),
                Size = new Size(600, 450),
                Anchor = AnchorStyles.Top | AnchorStyles.Bottom | Sides,
            };
            image.Report += ShowFailure;
            image.Image.ChunksChanged += (sender, e) => ShowChunks(image.Image.ShownChunks);
            image.RegionDrawn += DrawRegion;
            // The toolbar across the window, above the image: the view, zoom, histogram and
            // snapshots.
            FlowLayoutPanel toolbar = image.Tools;
            toolbar.Location = new Point(12, 88);
            toolbar.Size = new Size(976, 26);
            toolbar.Anchor = AnchorStyles.Top | Sides;
            start = image.AddViewTool("start", "Start", 0);
            start.Click += (sender, e) => Command(s => s.Resume());
            stop = image.AddViewTool("stop", "Stop", 1);
            stop.Click += (sender, e) => Command(s => s.Pause());
            single = image.AddViewTool("singleFrame", "Single frame", 2);
            single.Click += (sender, e) => SingleFrame();
            trigger = image.AddViewTool("trigger", "Software trigger", 3);
            trigger.Click += (sender, e) => Command(s => s.Trigger());
            tips.SetToolTip(single, "Shows one new frame, then pauses the live image");
            tips.SetToolTip(trigger, "One software trigger: one new frame in trigger mode");

            state = new Label
            {
                Name = "state",
                Location = new Point(12, 118),
                Size = new Size(600, 20),
                Anchor = AnchorStyles.Top | Sides,
            };
            state.Font = WindowStyle.BoldFont(state, 9f);
            frames = new Label
            {
                Name = "frames",
                Location = new Point(12, 594),
                Size = new Size(600, 18),
                Anchor = AnchorStyles.Bottom | Sides,
            };
            // The shown frame's chunk values, once frames carry them: empty and hidden until then.
            chunks = new Label
            {
                Name = "chunks",
                Location = new Point(12, 612),
                Size = new Size(600, 18),
                Anchor = AnchorStyles.Bottom | Sides,
                Visible = false,
            };
            status = new Label
            {
                Name = "status",
                Location = new Point(12, 630),
                Size = new Size(600, 64),
                ForeColor = Color.DarkRed,
                Anchor = AnchorStyles.Bottom | Sides,
            };
            const AnchorStyles BottomRight = AnchorStyles.Bottom | AnchorStyles.Right;
            close = new Button
            {
                Name = "close",
                Text = "Close",
                Location = new Point(912, 664),
                Size = new Size(76, 28),
                Anchor = BottomRight,
            };
            close.Click += (sender, e) => Close();
            CancelButton = close;
            reconnect = new Button
            {
                Name = "reconnect",
                Text = "Reconnect",
                Location = new Point(816, 664),
                Size = new Size(90, 28),
                Visible = false,
                Anchor = BottomRight,
            };
            reconnect.Click += (sender, e) => Reconnect();
            recordPath = new TextBox
            {
                Name = "recordPath",
                Location = new Point(634, 626),
                Size = new Size(128, 22),
                Anchor = BottomRight,
            };
            openRecording = new Button
            {
                Name = "openRecording",
                Text = "Open",
                Location = new Point(766, 624),
                Size = new Size(60, 26),
                Anchor = BottomRight,
            };
            openRecording.Click += (sender, e) => OpenPlayback();
            tips.SetToolTip(openRecording, "Plays back the recording in the directory named beside it");
            record = new Button
            {
                Name = "record",
                Text = "Record",
                Location = new Point(830, 624),
                Size = new Size(76, 26),
                Anchor = BottomRight,
            };
            record.Click += (sender, e) => ToggleRecording();
            recordState = new Label
            {
                Name = "recordState",
                Location = new Point(634, 650),
                Size = new Size(272, 18),
                Anchor = BottomRight,
            };
            tips.SetToolTip(recordPath, "The new directory a recording goes to (raw frames and an index)");
            recordTimer = new System.Windows.Forms.Timer { Interval = 1000 };
            recordTimer.Tick += (sender, e) => ReadRecording();
            Controls.AddRange(new Control[] { toolbar, state, image, frames, chunks, status, reconnect, close,
                                              recordPath, openRecording, record, recordState });

            playbackBar = new Panel { Name = "playbackBar", Visible = false };
            var playbackTools = new FlowLayoutPanel
            {
                Name = "playbackTools",
                Dock = DockStyle.Top,
                Height = 26,
                WrapContents = false,
                Padding = Padding.Empty,
            };
            using (var fit = new TextFit())
            {
                playbackPrevious = PlaybackTool(fit, playbackTools, "playbackPrevious", "< Previous", "< Previous");
                playbackPrevious.Click += (sender, e) => StepPlayback(-1);
                playbackPlay = PlaybackTool(fit, playbackTools, "playbackPlay", "Play", "Pause");
                playbackPlay.Click += (sender, e) => PlayOrPause();
                playbackNext = PlaybackTool(fit, playbackTools, "playbackNext", "Next >", "Next >");
                playbackNext.Click += (sender, e) => StepPlayback(1);
                playbackLive = PlaybackTool(fit, playbackTools, "playbackLive", "Live", "Live");
                playbackLive.Click += (sender, e) => ClosePlayback();
            }
            tips.SetToolTip(playbackPlay, "Plays the recording at the rate it was recorded, to its last frame");
            tips.SetToolTip(playbackLive, "Ends the playback: the camera's live image again");
            // The shown frame as the recording's index has it, wrapped to the image's width.
            playbackInfo = new Label { Name = "playbackInfo", Dock = DockStyle.Fill };
            playbackBar.Controls.Add(playbackInfo);
            playbackBar.Controls.Add(playbackTools);
            playbackBar.SizeChanged += (sender, e) => FitPlaybackInfo();
            image.AddBar(playbackBar);

            settings = new Panel
            {
                Name = "settings",
                Location = new Point(624, 116),
                Size = new Size(372, 474),
                AutoScroll = true,
            };
            // The fixed groups are the quick page; every feature the device has, the other.
            features = new FeatureTreePage(() => session);
            TabControl pages = FeatureTreePage.Pages(settings, features);
            pages.Anchor = AnchorStyles.Top | AnchorStyles.Bottom | AnchorStyles.Right;
            Controls.Add(pages);
            details = new Label
            {
                Name = "details",
                Location = new Point(624, 594),
                Size = new Size(364, 66),
                ForeColor = Color.DimGray,
                Anchor = BottomRight,
            };
            Controls.Add(details);

            // Acquisition and trigger first: no scrolling to reach them.
            PanelGroup acquisition = Group("acquisition", "Acquisition and trigger");
            acquisitionMode = Choice("acquisitionMode", "Continuous", "SingleFrame", "MultiFrame");
            acquisitionMode.SelectedIndexChanged += (sender, e) =>
            {
                string value = (string)acquisitionMode.SelectedItem;
                Apply(StandardFeatures.AcquisitionMode, c => c.AcquisitionMode = value);
            };
            Row(acquisition, "Mode", acquisitionMode, StandardFeatures.AcquisitionMode);
            frameCount = Number("frameCount", 0, 1, 1);
            NumberRow(acquisition, "Frame count", frameCount, AcquisitionFrameCount);
            burstCount = Number("burstCount", 0, 1, 1);
            NumberRow(acquisition, "Burst frames", burstCount, AcquisitionBurstFrameCount);
            frameRate = Number("frameRate", 1, 1, 0.1m);
            frameRate.Maximum = 1000;
            NumberRow(acquisition, Caption("Frame rate", StandardFeatures.AcquisitionFrameRate), frameRate,
                      StandardFeatures.AcquisitionFrameRate);
            triggerMode = Flag("triggerMode");
            triggerMode.CheckedChanged += (sender, e) =>
            {
                string value = triggerMode.Checked ? "On" : "Off";
                Apply(StandardFeatures.TriggerMode, c => c.TriggerMode = value);
            };
            Row(acquisition, "Trigger mode", triggerMode, StandardFeatures.TriggerMode);
            triggerSelector = ByNameChoice("triggerSelector", TriggerSelector, "FrameStart");
            Row(acquisition, "Trigger selector", triggerSelector, TriggerSelector);
            triggerSource = Choice("triggerSource", "Software", "Line0", "Line1");
            triggerSource.SelectedIndexChanged += (sender, e) =>
            {
                string value = (string)triggerSource.SelectedItem;
                Apply(StandardFeatures.TriggerSource, c => c.TriggerSource = value);
            };
            Row(acquisition, "Trigger source", triggerSource, StandardFeatures.TriggerSource);
            triggerActivation = ByNameChoice("triggerActivation", TriggerActivation, "RisingEdge");
            Row(acquisition, "Activation", triggerActivation, TriggerActivation);
            triggerDelay = Number("triggerDelay", 1, 1, 0);
            NumberRow(acquisition, "Delay (\u00b5s)", triggerDelay, TriggerDelay);
            triggerSoftware = new Button { Name = "triggerSoftware", Text = "Execute", Height = 24 };
            triggerSoftware.Click += (sender, e) => Command(s => s.Trigger());
            Row(acquisition, "Software trigger", triggerSoftware, StandardFeatures.TriggerSoftware);

            PanelGroup exposureGroup = Group("exposureGain", "Exposure, gain and white balance");
            exposure = Number("exposure", 0, 100, 0);
            exposureAuto = AutoChoice("exposureAuto", ExposureAuto);
            NumberRow(exposureGroup, Caption("Exposure time", StandardFeatures.ExposureTime), exposure,
                      StandardFeatures.ExposureTime).Beside = exposureAuto;
            exposureGroup.Box.Controls.Add(exposureAuto);
            gain = Number("gain", 1, 0.1m, 0);
            gainAuto = AutoChoice("gainAuto", GainAuto);
            PanelRow gainRow = NumberRow(exposureGroup, Caption("Gain", StandardFeatures.Gain), gain, StandardFeatures.Gain);
            gainRow.Beside = gainAuto;
            exposureGroup.Box.Controls.Add(gainAuto);
            gainCaption = gainRow.Caption;
            gainBar = new TrackBar
            {
                Name = "gainBar",
                TickStyle = TickStyle.None,
                SmallChange = 1,
                LargeChange = 10,
                AutoSize = false,
                Height = 26,
            };
            gainBar.ValueChanged += (sender, e) =>
            {
                decimal value = gainBar.Value / (gainBar.Tag is decimal ? (decimal)gainBar.Tag : GainSteps);
                ApplyNumber(StandardFeatures.Gain, "Gain", value, value, (c, v) => c.Gain = v);
            };
            exposureGroup.Add(new PanelRow { Control = gainBar });
            balanceWhiteAuto = AutoChoice("balanceWhiteAuto", BalanceWhiteAuto);
            Row(exposureGroup, "White balance", balanceWhiteAuto, BalanceWhiteAuto);

            PanelGroup format = Group("imageFormat", "Image format");
            pixelFormat = Choice("pixelFormat", "Mono8", "Mono16", "RGB8");
            pixelFormat.SelectedIndexChanged += (sender, e) =>
            {
                string value = (string)pixelFormat.SelectedItem;
                Apply(StandardFeatures.PixelFormat, c => c.PixelFormat = value);
            };
            Row(format, "Pixel format", pixelFormat, StandardFeatures.PixelFormat);
            width = Number("width", 0, 8, 1);
            NumberRow(format, "Width", width, StandardFeatures.Width);
            height = Number("height", 0, 8, 1);
            NumberRow(format, "Height", height, StandardFeatures.Height);
            offsetX = Number("offsetX", 0, 8, 0);
            NumberRow(format, "Offset X", offsetX, StandardFeatures.OffsetX);
            offsetY = Number("offsetY", 0, 8, 0);
            NumberRow(format, "Offset Y", offsetY, StandardFeatures.OffsetY);
            reverseX = Flag("reverseX");
            reverseX.CheckedChanged += (sender, e) => Apply(StandardFeatures.ReverseX, c => c.ReverseX = reverseX.Checked);
            Row(format, "Reverse X", reverseX, StandardFeatures.ReverseX);
            reverseY = Flag("reverseY");
            reverseY.CheckedChanged += (sender, e) => Apply(StandardFeatures.ReverseY, c => c.ReverseY = reverseY.Checked);
            Row(format, "Reverse Y", reverseY, StandardFeatures.ReverseY);

            PanelGroup analog = Group("analog", "Analog");
            blackLevel = Number("blackLevel", 1, 1, 0);
            blackLevel.Maximum = 255;
            NumberRow(analog, Caption("Black level", StandardFeatures.BlackLevel), blackLevel, StandardFeatures.BlackLevel);
            gamma = Number("gamma", 2, 0.05m, 0.25m);
            gamma.Maximum = 4;
            NumberRow(analog, Caption("Gamma", StandardFeatures.Gamma), gamma, StandardFeatures.Gamma);

            PanelGroup device = Group("device", "Device");
            vendor = Info(device, "Vendor", "vendor");
            model = Info(device, "Model", "model");
            serial = Info(device, "Serial number", "serial");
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
            Row(device, "User ID", userId, StandardFeatures.DeviceUserID);
            temperature = Info(device, Caption("Temperature", StandardFeatures.DeviceTemperature), "temperature",
                               StandardFeatures.DeviceTemperature);
            // Selectable, so that it can be copied whole.
            guid = new TextBox { Name = "guid", ReadOnly = true, BorderStyle = BorderStyle.None, BackColor = BackColor };
            device.Add(new PanelRow { Caption = new Label { Text = "Identifier" }, Control = guid, Below = true });
            ip = Info(device, "IP address", "ip", StandardFeatures.GevCurrentIPAddress);
            mac = Info(device, "MAC address", "mac", StandardFeatures.GevDeviceMACAddress);
            packetSize = Number("packetSize", 0, 1, 8);
            packetSize.Maximum = 9000;
            NumberRow(device, Caption("Packet size", StandardFeatures.GevSCPSPacketSize), packetSize,
                      StandardFeatures.GevSCPSPacketSize);
            PlaceGroups();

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
                recordTimer.Dispose();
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
                session = new CameraSession(camera, sessionView)
                {
                    CopiesFrames = false,
                    ReconnectFirst = reconnecting,
                    AlsoRead = ByName,
                };
                reconnecting = false;
                sessionView.Attach(session);
                image.Image.Source = sessionView;
                session.Start();
                counter.Start();
            }
        }

        private void StopSession(bool windowGone = false)
        {
            EndRecording();
            // The session that would resume goes too.
            resumeAfterPlayback = false;
            ClosePlayback();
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
            shownSettings = s;
            loading = true;
            try
            {
                string modelName = s.Text(StandardFeatures.DeviceModelName);
                string serialNumber = s.Text(StandardFeatures.DeviceSerialNumber);
                image.Image.Serial = serialNumber;
                if (recordPath.Text.Length == 0 && recording == null)
                {
                    recordPath.Text = RecordingName(serialNumber);
                }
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
                if (guid.Text != s.Guid)
                {
                    guid.Text = s.Guid;
                }
                if (!userId.Focused)
                {
                    userId.Text = s.Text(StandardFeatures.DeviceUserID);
                }
                temperature.Text = s.Has(StandardFeatures.DeviceTemperature)
                    ? s.Number(StandardFeatures.DeviceTemperature).ToString("0.0", CultureInfo.InvariantCulture) : "";
                ip.Text = s.Ip;
                AskForMac(s);
                mac.Text = s.Mac.Length > 0 ? s.Mac : discoveredMac ?? "";
                ShowNumber(s, packetSize, StandardFeatures.GevSCPSPacketSize, 576, 9000, 0);
                ShowNumber(s, exposure, StandardFeatures.ExposureTime, 0, 0, 0);
                gainCaption.Text = s.GainRaw ? "Gain (raw steps)" : Caption("Gain", StandardFeatures.Gain);
                ShowNumber(s, gain, StandardFeatures.Gain, 0, 0, s.GainRaw ? 0 : 1);
                if (s.Has(StandardFeatures.Gain))
                {
                    // Raw steps are whole: the bar moves one a step then.
                    decimal steps = s.GainRaw ? 1m : GainSteps;
                    gainBar.Minimum = (int)Math.Round(gain.Minimum * steps);
                    gainBar.Maximum = (int)Math.Round(gain.Maximum * steps);
                    gainBar.Value = (int)Math.Round(gain.Value * steps);
                    gainBar.Tag = steps;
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
                foreach (NumberField f in new[] { width, height, offsetX, offsetY })
                {
                    f.Increment = (decimal)Math.Max(1, Step(s, (string)f.Tag, 1));
                }
                reverseX.Checked = s.Flag(StandardFeatures.ReverseX);
                reverseY.Checked = s.Flag(StandardFeatures.ReverseY);
                SetChoice(acquisitionMode, s.Text(StandardFeatures.AcquisitionMode));
                ShowNumber(s, frameRate, StandardFeatures.AcquisitionFrameRate, 0.1, 1000, 1);
                ShowNumber(s, frameCount, AcquisitionFrameCount, 1, 1000000, 0);
                ShowNumber(s, burstCount, AcquisitionBurstFrameCount, 1, 1000000, 0);
                ShowNumber(s, triggerDelay, TriggerDelay, 0, 1000000, 1);
                triggerMode.Checked = s.TriggerMode;
                string source = s.Text(StandardFeatures.TriggerSource);
                SetChoice(triggerSource, source);
                foreach (ComboBox box in new[] { triggerSelector, triggerActivation, exposureAuto, gainAuto, balanceWhiteAuto })
                {
                    string[] entries;
                    if (s.Entries.TryGetValue((string)box.Tag, out entries))
                    {
                        SetChoices(box, entries);
                    }
                    SetChoice(box, s.Text((string)box.Tag));
                }
                ShowNumber(s, blackLevel, StandardFeatures.BlackLevel, 0, 255, 1);
                ShowNumber(s, gamma, StandardFeatures.Gamma, 0.25, 4, 2);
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
                    if (c == mac && !has && discoveredMac != null)
                    {
                        // The device has no feature for it; discovery heard it.
                        has = true;
                    }
                    c.Enabled = has;
                    Label note = notes[c.Name];
                    string shown = has ? "" : reason;
                    if (note.Text != shown)
                    {
                        note.Text = shown;
                    }
                    WindowStyle.SetTip(tips, note, note.Text);
                }
                // An auto mode is offered only where the device has it; the value it sets is
                // shown read-only while it runs, and read again each second.
                ShowAuto(s, exposureAuto, exposure);
                ShowAuto(s, gainAuto, gain);
                foreach (PanelGroup g in groups)
                {
                    var lacking = new List<string>();
                    foreach (PanelRow row in g.Rows)
                    {
                        string why;
                        if (row.HideWhenMissing == null)
                        {
                            continue;
                        }
                        row.Hidden = s.Missing.TryGetValue(row.HideWhenMissing, out why) &&
                                     why == "this camera has no " + row.HideWhenMissing;
                        if (row.Hidden)
                        {
                            lacking.Add(row.HideWhenMissing);
                        }
                    }
                    g.ShowLacking(g.Box.Name + "Lacking", lacking);
                }
                gainBar.Enabled = gain.Enabled && !gain.ReadOnly;
                ShowViewState(s);
                PlaceGroups();
            }
            finally
            {
                loading = false;
            }
        }

        // The toolbar's view tools and the state line: the live view's, or the recording shown
        // in its place, while the view tools wait.
        private void ShowViewState(CameraSettings s)
        {
            bool live = player == null;
            start.Enabled = live && s.Open && s.Paused;
            stop.Enabled = live && s.Open && !s.Paused;
            single.Enabled = live && s.Open;
            bool triggerable = triggerSoftware.Enabled && s.TriggerMode && s.Open && !s.Paused;
            trigger.Enabled = live && triggerable;
            triggerSoftware.Enabled = triggerable;
            if (!live)
            {
                state.Text = "Recording shown: " + System.IO.Path.GetFileName(player.Recording.Directory) +
                             " (the live image waits)";
            }
            else if (!s.Open)
            {
                state.Text = "The camera is not open: no live image";
            }
            else if (s.Paused)
            {
                state.Text = "Live image paused";
            }
            else if (s.TriggerMode)
            {
                state.Text = "Live: waiting for triggers (" + s.Text(StandardFeatures.TriggerSource) + ")";
            }
            else
            {
                state.Text = "Live";
            }
            state.ForeColor = SystemColors.ControlText;
        }

        private void ShowAuto(CameraSettings s, ComboBox auto, NumberField value)
        {
            PanelRow row = rowOf[value.Name];
            bool has = s.Has((string)auto.Tag) && value.Enabled;
            row.BesideShown = has;
            bool running = has && s.Text((string)auto.Tag) != "Off" && s.Text((string)auto.Tag) != "";
            if (value.ReadOnly != running)
            {
                value.ReadOnly = running;
                value.InterceptArrowKeys = !running;
            }
            if (running)
            {
                WindowStyle.SetTip(tips, value, "Set by the camera while " + auto.Tag + " is " + s.Text((string)auto.Tag));
            }
        }

        // A number field from the settings: the device's range (within the interface's limits and
        // `low`..`high` where the device gives none), and as many decimals as its increment needs
        // (`decimals` where it gives none).
        private static void ShowNumber(CameraSettings s, NumberField field, string feature, double low, double high, int decimals)
        {
            FeatureDescription description = StandardFeatures.Find(feature);
            double minimum = s.Minimum(feature, low), maximum = s.Maximum(feature, high);
            if (description != null && description.High > description.Low)
            {
                minimum = Math.Max(minimum, description.Low);
                maximum = Math.Min(maximum, description.High);
            }
            double step = Step(s, feature, 0);
            int digits = NumberField.DecimalsFor(step, decimals);
            if (field.DecimalPlaces != digits)
            {
                field.DecimalPlaces = digits;
            }
            if (step > 0)
            {
                field.Increment = (decimal)step;
            }
            SetNumber(field, Math.Round(s.Number(feature), digits), minimum, maximum);
        }

        // The device's increment of a standard feature under any of its names; `otherwise` when
        // it gives none.
        private static double Step(CameraSettings s, string feature, double otherwise)
        {
            FeatureDescription d = StandardFeatures.Find(feature);
            string[] names = d == null ? new[] { feature }
                : new[] { d.Name, d.OtherName1, d.OtherName2, s.GainRaw && d.Name == StandardFeatures.Gain ? StandardFeatures.GainRaw : "" };
            foreach (string name in names)
            {
                double step;
                if (name.Length > 0 && s.Increments.TryGetValue(name, out step))
                {
                    return step;
                }
            }
            return otherwise;
        }

        // Discovery knows a GigE Vision camera's MAC address when the device has no feature for
        // it; asked once a camera, off the window thread.
        private void AskForMac(CameraSettings s)
        {
            if (!s.Gige || s.Mac.Length > 0 || macAskedFor == s.Guid)
            {
                return;
            }
            macAskedFor = s.Guid;
            string wanted = s.Guid;
            string heard;
            if (heardMacs.TryGetValue(wanted, out heard))
            {
                // Null while another window's question is under way.
                discoveredMac = heard;
                return;
            }
            heardMacs[wanted] = null;
            discoveredMac = null;
            WindowGate g = gate;
            System.Threading.ThreadPool.QueueUserWorkItem(unused =>
            {
                string found = null;
                try
                {
                    foreach (DiscoveredCamera d in CameraDiscovery.RunWithStates())
                    {
                        if (d.Guid.ToString() == wanted && d.MacAddress.Length > 0)
                        {
                            found = d.MacAddress;
                        }
                    }
                }
                catch (Exception)
                {
                    // Nothing heard: the reason noted for the feature stands.
                }
                if (found != null)
                {
                    UiThread.Post(() => heardMacs[wanted] = found);
                    g.Post(() =>
                    {
                        if (!IsDisposed && macAskedFor == wanted)
                        {
                            discoveredMac = found;
                            mac.Text = found;
                            mac.Enabled = true;
                            notes[mac.Name].Text = "";
                            WindowStyle.SetTip(tips, notes[mac.Name], "from discovery: the device has no feature for it");
                            PlaceGroups();
                        }
                    });
                }
            });
        }

        // Places the groups' rows again when what they show changed: a reason that came or
        // went, a row hidden or shown.
        private void PlaceGroups()
        {
            var key = new System.Text.StringBuilder();
            foreach (PanelGroup g in groups)
            {
                foreach (PanelRow row in g.Rows)
                {
                    key.Append(row.Hidden ? 'h' : 's').Append(row.BesideShown ? 'b' : '-')
                        .Append(row.Note != null ? row.Note.Text : "").Append('\n');
                }
            }
            string now = key.ToString();
            if (now == placed)
            {
                return;
            }
            placed = now;
            settings.SuspendLayout();
            Point scrolled = settings.AutoScrollPosition;
            int y = scrolled.Y;
            using (var fit = new TextFit())
            {
                foreach (PanelGroup g in groups)
                {
                    g.Layout(fit);
                    g.Box.Location = new Point(scrolled.X, y);
                    y += g.Box.Height + 6;
                }
            }
            settings.ResumeLayout(true);
        }

        // The offered directory: the camera's serial and the local time, as the snapshots' names.
        private static string RecordingName(string serial)
        {
            string name = string.IsNullOrEmpty(serial) ? "camera" : serial;
            foreach (char c in System.IO.Path.GetInvalidFileNameChars())
            {
                name = name.Replace(c, '_');
            }
            return name + "-" + DateTime.Now.ToString("yyyyMMdd-HHmmss", CultureInfo.InvariantCulture);
        }

        private void ToggleRecording()
        {
            if (session == null || recordBusy)
            {
                return;
            }
            recordBusy = true;
            record.Enabled = false;
            CameraRecording running = recording;
            if (running != null)
            {
                recording = null;
                recordTimer.Stop();
                session.Post(c =>
                {
                    RecordingProgress report = null;
                    string failed = null;
                    try
                    {
                        report = running.Stop();
                    }
                    catch (Exception e)
                    {
                        failed = e.Message;
                    }
                    gate.Post(() => RecordingStopped(report, failed));
                });
                return;
            }
            string directory = recordPath.Text.Trim();
            if (directory.Length == 0)
            {
                directory = recordPath.Text = RecordingName(image.Image.Serial);
            }
            directory = System.IO.Path.GetFullPath(directory);
            session.Post(c =>
            {
                CameraRecording started = null;
                string failed = null;
                try
                {
                    started = CameraRecording.Start(c, directory, CameraRecording.Raw);
                }
                catch (Exception e)
                {
                    failed = e.Message;
                }
                if (!gate.Post(() => RecordingStarted(started, directory, failed)) && started != null)
                {
                    started.Stop();
                }
            });
        }

        private void RecordingStarted(CameraRecording started, string directory, string failed)
        {
            recordBusy = false;
            record.Enabled = true;
            if (started == null)
            {
                ShowFailure("Recording not started: " + failed);
                return;
            }
            if (session == null || IsDisposed)
            {
                started.Stop();
                return;
            }
            recording = started;
            record.Text = "Stop rec.";
            recordPath.ReadOnly = true;
            recordState.Text = "Recording to " + System.IO.Path.GetFileName(directory);
            tips.SetToolTip(recordState, directory);
            recordTimer.Start();
        }

        // Once a second while recording: frames written, bytes and drops; a recording that ended
        // by itself (the camera lost, the disk full) shows its report.
        private void ReadRecording()
        {
            CameraRecording running = recording;
            if (running == null || session == null)
            {
                return;
            }
            session.Post(c =>
            {
                RecordingProgress p;
                try
                {
                    p = running.Progress();
                }
                catch (Exception)
                {
                    // Stopped meanwhile: its report comes from Stop.
                    return;
                }
                gate.Post(() =>
                {
                    if (recording == running)
                    {
                        recordState.Text = "Recording: " + Described(p);
                    }
                });
            });
        }

        private void RecordingStopped(RecordingProgress report, string failed)
        {
            recordBusy = false;
            record.Enabled = true;
            record.Text = "Record";
            recordPath.ReadOnly = false;
            if (report == null)
            {
                ShowFailure("Recording not stopped cleanly: " + failed);
                recordState.Text = "";
                return;
            }
            var text = new System.Text.StringBuilder("Recorded: " + Described(report) + ", " + Ended(report.End));
            foreach (KeyValuePair<string, long> drop in report.Drops)
            {
                text.Append("; ").Append(drop.Value.ToString(CultureInfo.InvariantCulture)).Append(' ').Append(drop.Key);
            }
            if (!string.IsNullOrEmpty(report.Detail))
            {
                text.Append(" (").Append(report.Detail).Append(')');
            }
            recordState.Text = text.ToString();
            tips.SetToolTip(recordState, recordState.Text);
            // The next recording goes to a new directory.
            recordPath.Text = RecordingName(image.Image.Serial);
        }

        private static string Described(RecordingProgress p)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0} frames, {1:0.0} MB, {2} dropped", p.FramesWritten,
                                 p.BytesWritten / 1e6, p.FramesDropped);
        }

        private static string Ended(RecordingEnd end)
        {
            switch (end)
            {
                case RecordingEnd.Asked:
                    return "stopped";
                case RecordingEnd.FrameLimit:
                    return "frame limit reached";
                case RecordingEnd.TimeLimit:
                    return "time limit reached";
                case RecordingEnd.DiskFull:
                    return "the disk is full";
                case RecordingEnd.WriteError:
                    return "a write failed";
                case RecordingEnd.CameraLost:
                    return "the camera was lost";
                default:
                    return "running";
            }
        }

        // The window goes or the camera changes: the recording ends with it.
        private void EndRecording()
        {
            CameraRecording running = recording;
            recording = null;
            if (recordTimer != null)
            {
                recordTimer.Stop();
                // A start or stop posted to the session that ends now never answers.
                recordBusy = false;
                record.Enabled = true;
            }
            if (running != null)
            {
                try
                {
                    running.Stop();
                }
                catch (Exception)
                {
                    // Ended already; nothing is left to show it in.
                }
                record.Text = "Record";
                recordPath.ReadOnly = false;
            }
        }

        private static Button PlaybackTool(TextFit fit, FlowLayoutPanel tools, string name, string text, string widest)
        {
            var button = new Button { Name = name, Text = text, Margin = new Padding(0, 0, 4, 0) };
            tools.Controls.Add(button);
            button.Size = new Size(fit.LineWidth(button, widest) + 10, 22);
            return button;
        }

        // Opens the recording the field names and shows its first frame in place of the live
        // image; one that cannot be read leaves the live image as it was and says why.
        private void OpenPlayback()
        {
            if (IsDisposed)
            {
                return;
            }
            string directory = recordPath.Text.Trim();
            CameraPlayback opened;
            try
            {
                if (directory.Length == 0)
                {
                    throw new InvalidOperationException("no directory named beside Open");
                }
                directory = System.IO.Path.GetFullPath(directory);
                opened = CameraPlayback.Open(directory);
            }
            catch (Exception e)
            {
                if (!(e is InvalidOperationException || e is ArgumentException || e is System.IO.IOException ||
                      e is NotSupportedException || e is System.Security.SecurityException))
                {
                    throw;
                }
                ShowFailure("Recording not opened: " + e.Message);
                return;
            }
            if (opened.Count == 0)
            {
                opened.Dispose();
                ShowFailure("Recording not opened: " + directory + " holds no frame yet");
                return;
            }
            RecordingPlayer started;
            try
            {
                started = new RecordingPlayer(opened, image.Image);
            }
            catch (InvalidOperationException e)
            {
                opened.Dispose();
                ShowFailure("Recording not opened: " + e.Message);
                return;
            }
            // Another recording in place of the one shown: the live view stays as that left it.
            bool resume = player == null ? shownSettings != null && session != null && shownSettings.Open &&
                                               !shownSettings.Paused
                                         : resumeAfterPlayback;
            if (player != null)
            {
                player.Dispose();
            }
            player = started;
            resumeAfterPlayback = resume;
            if (resume)
            {
                session.Pause();
            }
            status.Text = "";
            player.Changed += (sender, e) => ShowPlayback();
            playbackBar.Visible = true;
            image.Image.ShowPlayed(player);
            ShowPlayback();
            if (shownSettings != null)
            {
                ShowViewState(shownSettings);
            }
            tips.SetToolTip(state, directory);
        }

        private void StepPlayback(int by)
        {
            if (player != null)
            {
                ShowRead(() => player.Step(by));
            }
        }

        private void PlayOrPause()
        {
            if (player != null)
            {
                ShowRead(() => player.PlayOrPause());
            }
        }

        // A recording's file that went or broke since it was opened is told, not thrown.
        private void ShowRead(Action read)
        {
            try
            {
                read();
            }
            catch (InvalidOperationException e)
            {
                ShowFailure("Recording not read: " + e.Message);
            }
        }

        // The shown frame's line and what the bar's tools can do now.
        private void ShowPlayback()
        {
            RecordingPlayer p = player;
            if (p == null || IsDisposed)
            {
                return;
            }
            playbackPrevious.Enabled = p.Index > 0;
            playbackNext.Enabled = p.Index < p.Count - 1;
            playbackPlay.Enabled = p.Count > 1;
            playbackPlay.Text = p.Playing ? "Pause" : "Play";
            string text = RecordingPlayer.Describe(p.Frame, p.Count);
            if (playbackInfo.Text != text)
            {
                playbackInfo.Text = text;
                WindowStyle.SetTip(tips, playbackInfo, text);
                FitPlaybackInfo();
            }
        }

        // As tall as the line needs wrapped to the image's width, so that none of it is cut.
        private void FitPlaybackInfo()
        {
            int lines;
            using (var fit = new TextFit())
            {
                lines = fit.WrappedHeight(playbackInfo, playbackInfo.Text, playbackBar.ClientSize.Width);
            }
            int height = 26 + Math.Max(lines, 18) + 2;
            if (playbackBar.Height != height)
            {
                playbackBar.Height = height;
            }
        }

        // The live image again, and its view resumed when the playback paused it.
        private void ClosePlayback()
        {
            RecordingPlayer p = player;
            if (p == null)
            {
                return;
            }
            player = null;
            p.Dispose();
            image.Image.ShowLive();
            playbackBar.Visible = false;
            playbackInfo.Text = "";
            tips.SetToolTip(state, "");
            if (resumeAfterPlayback && session != null)
            {
                session.Resume();
            }
            resumeAfterPlayback = false;
            if (shownSettings != null && session != null && !lost)
            {
                ShowViewState(shownSettings);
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
            gainBar.Enabled = start.Enabled = stop.Enabled = single.Enabled = trigger.Enabled = false;
            StopSession();
        }

        public void ShowFrame()
        {
            if (!IsDisposed)
            {
                image.Image.FrameWaiting();
            }
        }

        // "Chunks  ExposureTime 5000   Timestamp 123": the shown frame's chunk values; the line
        // hides while frames carry none.
        public void ShowChunks(KeyValuePair<string, string>[] values)
        {
            var text = new System.Text.StringBuilder();
            if (values != null)
            {
                foreach (KeyValuePair<string, string> v in values)
                {
                    text.Append(text.Length == 0 ? "Chunks   " : "   ").Append(v.Key).Append(' ').Append(v.Value);
                }
            }
            chunks.Text = text.ToString();
            chunks.Visible = chunks.Text.Length > 0;
            WindowStyle.SetTip(tips, chunks, chunks.Text);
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
                gainBar.Enabled = start.Enabled = stop.Enabled = single.Enabled = trigger.Enabled = false;
                foreach (Control l in new Control[] { vendor, model, serial, temperature, guid, ip, mac })
                {
                    l.Text = "";
                }
                shownSettings = null;
                macAskedFor = discoveredMac = null;
                ShowChunks(null);
                PlaceGroups();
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

        // Writes a number the person asked for; the field's range (the device's) may have
        // clamped it already. When the camera then holds another value than asked, the status
        // line says both: "Exposure time: asked 99999999, the camera took 10000000".
        private void ApplyNumber(string feature, string caption, decimal asked, decimal taken,
                                 Action<ManagedCameraBase, double> write)
        {
            ControlNotices told = notices;
            WindowGate g = gate;
            Command(s => s.Post(c =>
            {
                write(c, (double)taken);
                Told(told, c, feature);
                double now;
                if (double.TryParse(c.Text(feature), NumberStyles.Float, CultureInfo.InvariantCulture, out now) &&
                    !Same((double)asked, now))
                {
                    string text = Clamped(caption, asked, now);
                    g.Post(() => ShowNote(text));
                }
            }));
        }

        internal static string Clamped(string caption, decimal asked, double took)
        {
            return caption + ": asked " + TextFit.Number(asked) + ", the camera took " + TextFit.Number(took);
        }

        internal static bool Same(double asked, double read)
        {
            return Math.Abs(asked - read) <= 1e-6 * Math.Max(1, Math.Max(Math.Abs(asked), Math.Abs(read)));
        }

        // Not a failure: what the camera made of a request.
        private void ShowNote(string text)
        {
            if (!lost && !IsDisposed)
            {
                status.ForeColor = Color.SaddleBrown;
                status.Text = text;
                WindowStyle.SetTip(tips, status, text);
            }
        }

        // One new frame, then the live image pauses; a paused one resumes for it.
        private void SingleFrame()
        {
            SessionView view = sessionView;
            if (view == null || session == null || loading)
            {
                return;
            }
            status.Text = "";
            view.PauseAfterNextFrame();
            if (start.Enabled)
            {
                session.Resume();
            }
        }

        // The region the person drew on the image, in the shown frame's pixels: the device's
        // region within it, snapped to the device's increments and bounds. Width, height and
        // format are the host's while it acquires, so the window then says so and writes none.
        private void DrawRegion(Rectangle drawn)
        {
            CameraSettings s = shownSettings;
            if (session == null || s == null || lost)
            {
                return;
            }
            if (player != null)
            {
                ShowFailure("Region not set: a recording is shown, not the camera's picture");
                return;
            }
            string refused = null;
            foreach (NumberField f in new[] { width, height, offsetX, offsetY })
            {
                string reason;
                if (refused == null && notes.ContainsKey(f.Name) && !f.Enabled)
                {
                    reason = notes[f.Name].Text;
                    refused = (string)f.Tag + " " + (reason.Length > 0 ? reason : "cannot be changed now");
                }
            }
            if (refused == null && s.Acquiring)
            {
                refused = "Width and Height " + LockedWhileAcquiring;
            }
            if (refused != null)
            {
                ShowFailure("Region not set: " + refused + (s.Acquiring ? " (the host acquires)" : ""));
                return;
            }
            Rectangle region = SnapRegion(drawn, s);
            ControlNotices told = notices;
            WindowGate g = gate;
            long oldWidth = s.Integer(StandardFeatures.Width), oldHeight = s.Integer(StandardFeatures.Height);
            Command(c => c.Post(cam =>
            {
                // Shrink before moving and move before growing, so that each write is within
                // the bounds the one before it left.
                if (region.Width <= oldWidth)
                {
                    cam.Width = region.Width;
                    cam.OffsetX = region.X;
                }
                else
                {
                    cam.OffsetX = region.X;
                    cam.Width = region.Width;
                }
                if (region.Height <= oldHeight)
                {
                    cam.Height = region.Height;
                    cam.OffsetY = region.Y;
                }
                else
                {
                    cam.OffsetY = region.Y;
                    cam.Height = region.Height;
                }
                foreach (string f in new[] { StandardFeatures.OffsetX, StandardFeatures.OffsetY, StandardFeatures.Width, StandardFeatures.Height })
                {
                    Told(told, cam, f);
                }
                string text = string.Format(CultureInfo.InvariantCulture, "Region {0}x{1} at {2}, {3}",
                                            cam.Width, cam.Height, cam.OffsetX, cam.OffsetY);
                g.Post(() => ShowNote(text));
            }));
        }

        // The drawn part of the shown frame on the sensor: offsets added, each value on the
        // device's increments, within its minimum and the sensor.
        internal static Rectangle SnapRegion(Rectangle drawn, CameraSettings s)
        {
            long sensorWidth = Math.Max(1, s.Integer(StandardFeatures.WidthMax));
            long sensorHeight = Math.Max(1, s.Integer(StandardFeatures.HeightMax));
            long x = Snap(s.Integer(StandardFeatures.OffsetX) + drawn.X, Step(s, StandardFeatures.OffsetX, 1), 0);
            long y = Snap(s.Integer(StandardFeatures.OffsetY) + drawn.Y, Step(s, StandardFeatures.OffsetY, 1), 0);
            long widthStep = (long)Math.Max(1, Step(s, StandardFeatures.Width, 1));
            long heightStep = (long)Math.Max(1, Step(s, StandardFeatures.Height, 1));
            long minWidth = (long)Math.Max(1, s.Minimum(StandardFeatures.Width, 1));
            long minHeight = (long)Math.Max(1, s.Minimum(StandardFeatures.Height, 1));
            long w = Math.Max(minWidth, Snap(drawn.Width, widthStep, minWidth));
            long h = Math.Max(minHeight, Snap(drawn.Height, heightStep, minHeight));
            w = Math.Min(w, sensorWidth - (sensorWidth - minWidth) % widthStep);
            h = Math.Min(h, sensorHeight - (sensorHeight - minHeight) % heightStep);
            x = Math.Max(0, Math.Min(x, Snap(sensorWidth - w, Step(s, StandardFeatures.OffsetX, 1), 0)));
            y = Math.Max(0, Math.Min(y, Snap(sensorHeight - h, Step(s, StandardFeatures.OffsetY, 1), 0)));
            return new Rectangle((int)x, (int)y, (int)w, (int)h);
        }

        // Down to the nearest `from` + n x `step`.
        private static long Snap(long value, double step, long from)
        {
            long inc = (long)Math.Max(1, step);
            return value < from ? from : from + (value - from) / inc * inc;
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

        private PanelGroup Group(string name, string text)
        {
            var group = new PanelGroup(text);
            group.Box.Name = name;
            groups.Add(group);
            settings.Controls.Add(group.Box);
            return group;
        }

        // A caption, the control, and the reason the control is disabled when it is.
        private PanelRow Row(PanelGroup group, string caption, Control control, string feature)
        {
            var row = new PanelRow { Caption = new Label { Text = caption }, Control = control };
            if (control.Height > 24 && !(control is TextBoxBase))
            {
                control.Height = 24;
            }
            if (feature != null)
            {
                control.Tag = feature;
                cameraControls.Add(control);
                row.Note = new Label { Name = control.Name + "Note", ForeColor = Color.DimGray };
                notes[control.Name] = row.Note;
                ExplainOnPointer(row.Note, caption);
            }
            if (Array.IndexOf(ByName, feature) >= 0)
            {
                row.HideWhenMissing = feature;
            }
            rowOf[control.Name] = row;
            return group.Add(row);
        }

        // A number row: what the person asks for is written (within the field's range, the
        // device's), and a value the camera took otherwise is told in the status line.
        private PanelRow NumberRow(PanelGroup group, string caption, NumberField field, string feature)
        {
            PanelRow row = Row(group, caption, field, feature);
            string plain = caption.IndexOf(" (", StringComparison.Ordinal) > 0
                ? caption.Substring(0, caption.IndexOf(" (", StringComparison.Ordinal)) : caption;
            Action<ManagedCameraBase, double> write = Writer(feature);
            field.Requested += asked =>
            {
                if (field.ReadOnly)
                {
                    // An auto mode sets it now.
                    return;
                }
                ApplyNumber(feature, plain, asked, field.Value, write);
            };
            return row;
        }

        // How the panel writes a number feature: the typed members for the table's, where the
        // camera module knows the device's other names; by name for the rest.
        private static Action<ManagedCameraBase, double> Writer(string feature)
        {
            switch (feature)
            {
                case StandardFeatures.ExposureTime:
                    return (c, v) => c.ExposureTime = v;
                case StandardFeatures.Gain:
                    return (c, v) => c.Gain = v;
                case StandardFeatures.Width:
                    return (c, v) => c.Width = (long)v;
                case StandardFeatures.Height:
                    return (c, v) => c.Height = (long)v;
                case StandardFeatures.OffsetX:
                    return (c, v) => c.OffsetX = (long)v;
                case StandardFeatures.OffsetY:
                    return (c, v) => c.OffsetY = (long)v;
                case StandardFeatures.AcquisitionFrameRate:
                    return (c, v) => c.AcquisitionFrameRate = v;
                case StandardFeatures.BlackLevel:
                    return (c, v) => c.BlackLevel = v;
                case StandardFeatures.Gamma:
                    return (c, v) => c.Gamma = v;
                case StandardFeatures.GevSCPSPacketSize:
                    return (c, v) => ((ManagedGigECamera)c).GevSCPSPacketSize = (long)v;
                default:
                    return (c, v) => c.SetText(feature, TextFit.Number(v));
            }
        }

        private Label Info(PanelGroup group, string caption, string name, string feature = null)
        {
            var value = new Label { Name = name, Height = 20 };
            PanelRow row;
            if (feature != null)
            {
                row = Row(group, caption, value, feature);
            }
            else
            {
                row = group.Add(new PanelRow { Caption = new Label { Text = caption }, Control = value });
            }
            // Room for the value when no reason needs the place beside it.
            row.ControlWidth = 198;
            rowOf[name] = row;
            return value;
        }

        // An enumeration beyond the table, written by name; its entries are the device's.
        private ComboBox ByNameChoice(string name, string feature, params string[] items)
        {
            ComboBox box = Choice(name, items);
            box.Tag = feature;
            box.SelectedIndexChanged += (sender, e) =>
            {
                var value = (string)box.SelectedItem;
                if (value != null)
                {
                    Apply(feature, c => c.SetText(feature, value));
                }
            };
            return box;
        }

        private ComboBox AutoChoice(string name, string feature)
        {
            ComboBox box = ByNameChoice(name, feature, AutoModes);
            box.Height = 24;
            tips.SetToolTip(box, feature);
            return box;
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

        private static NumberField Number(string name, int decimals, decimal increment, decimal minimum)
        {
            return new NumberField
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
            // Within what a decimal field holds: the device's range may be unbounded.
            minimum = Math.Max(-1e15, Math.Min(1e15, minimum));
            maximum = Math.Max(-1e15, Math.Min(1e15, maximum));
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
